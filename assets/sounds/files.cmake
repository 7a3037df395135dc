# Sounds installed beside the executable (made by tools/make-sounds.sh).
