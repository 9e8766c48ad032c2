# Copies the distribution's free TrueType font into the run-time resources.
if(EXISTS "${FONT}")
  file(COPY "${FONT}" DESTINATION "${DEST}")
else()
  message(WARNING "Font ${FONT} not found; install fonts-dejavu-core")
endif()
