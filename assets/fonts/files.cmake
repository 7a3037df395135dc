# Fonts installed beside the executable (fetched by tools/fetch-fonts.sh).
