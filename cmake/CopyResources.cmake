# Mirrors the tree's res/ into the run-time resource folder beside the program
# and adds the distribution's free TrueType font (never committed).
file(MAKE_DIRECTORY "${DEST}/fonts")
if(EXISTS "${SRC}")
  file(COPY "${SRC}/" DESTINATION "${DEST}")
endif()
if(EXISTS "${FONT}")
  file(COPY "${FONT}" DESTINATION "${DEST}/fonts")
else()
  message(WARNING "Font ${FONT} not found; install fonts-dejavu-core")
endif()
