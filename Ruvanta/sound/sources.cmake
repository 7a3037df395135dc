list(APPEND RUVANTA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/PortAudioDevice.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JackThreadStart.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Voice.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DelayEffect.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SoundFileLoader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VorbisfileLoader.cpp
)
