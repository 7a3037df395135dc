# Fonts installed beside the executable. tools/fetch-fonts.sh fetches League
# Gothic Regular with its licence and makes the italic face into downloaded/
# (not committed); a face that is missing there is left out, and the game then
# runs without the text drawn in it.
set(VQ_FONT_DOWNLOAD_DIR ${CMAKE_CURRENT_LIST_DIR}/downloaded)
file(MAKE_DIRECTORY ${VQ_FONT_DOWNLOAD_DIR})
# Configure again when the fetch adds files.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VQ_FONT_DOWNLOAD_DIR})
set(VQ_FONT_MISSING)
foreach(name "LeagueGothic-Regular.ttf" "LeagueGothic-Italic.ttf" "OFL.txt")
  if(EXISTS ${VQ_FONT_DOWNLOAD_DIR}/${name})
    list(APPEND VQ_FONT_FILES ${VQ_FONT_DOWNLOAD_DIR}/${name})
  else()
    list(APPEND VQ_FONT_MISSING ${name})
  endif()
endforeach()
if(VQ_FONT_MISSING)
  message(WARNING "Fonts missing in ${VQ_FONT_DOWNLOAD_DIR}: ${VQ_FONT_MISSING}. "
    "Run tools/fetch-fonts.sh (needs the npm registry); until then the game runs without text.")
endif()
