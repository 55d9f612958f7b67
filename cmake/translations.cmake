# The translation table: src/translations/translations.tsv, turned into C++
# by cmake/generate_translations.cmake at build time into
# TRELMAR_TRANSLATIONS_CPP, which the library that holds src/ compiles.
set(TRELMAR_TRANSLATIONS_TSV ${CMAKE_SOURCE_DIR}/src/translations/translations.tsv)
set(TRELMAR_TRANSLATIONS_CPP ${CMAKE_BINARY_DIR}/generated/translation_texts.cpp)
add_custom_command(
  OUTPUT ${TRELMAR_TRANSLATIONS_CPP}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${TRELMAR_TRANSLATIONS_TSV} -DOUTPUT=${TRELMAR_TRANSLATIONS_CPP}
          -P ${CMAKE_SOURCE_DIR}/cmake/generate_translations.cmake
  DEPENDS ${TRELMAR_TRANSLATIONS_TSV} ${CMAKE_SOURCE_DIR}/cmake/generate_translations.cmake
  COMMENT "Generating the translation table"
  VERBATIM)
