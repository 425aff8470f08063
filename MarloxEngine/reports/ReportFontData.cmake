# Turns the pinned brand font files into WOFF2 (woff2_compress) and writes their Base64 into one
# C++ source. Run by the engine's build as a script: cmake -DFONT_DIR=… -DWORK_DIR=… -DOUTPUT=…
# -DWOFF2_COMPRESS=… -P ReportFontData.cmake. A missing file leaves its text empty.
set(faces
  "brandRegular SpaceGrotesk_400Regular"
  "brandMedium SpaceGrotesk_500Medium"
  "brandSemiBold SpaceGrotesk_600SemiBold"
  "monoRegular IBMPlexMono_400Regular")
file(MAKE_DIRECTORY ${WORK_DIR})
set(body "")
foreach(entry IN LISTS faces)
  separate_arguments(parts UNIX_COMMAND "${entry}")
  list(GET parts 0 name)
  list(GET parts 1 stem)
  set(text "")
  if(EXISTS ${FONT_DIR}/${stem}.ttf)
    file(COPY_FILE ${FONT_DIR}/${stem}.ttf ${WORK_DIR}/${stem}.ttf)
    file(REMOVE ${WORK_DIR}/${stem}.woff2)
    execute_process(COMMAND ${WOFF2_COMPRESS} ${WORK_DIR}/${stem}.ttf OUTPUT_QUIET RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0 OR NOT EXISTS ${WORK_DIR}/${stem}.woff2)
      message(FATAL_ERROR "woff2_compress failed on ${stem}.ttf")
    endif()
    execute_process(COMMAND base64 -w0 ${WORK_DIR}/${stem}.woff2 OUTPUT_VARIABLE text RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "base64 failed on ${stem}.woff2")
    endif()
  else()
    message(WARNING "${FONT_DIR}/${stem}.ttf is missing: reports will fall back to other faces")
  endif()
  string(APPEND body "const std::string_view ${name} = \"${text}\";\n")
endforeach()
file(WRITE ${OUTPUT}.new "// Generated from the pinned font files when the engine is built; not edited by hand.\n"
  "#include \"reports/ReportFontData.h\"\n\nnamespace marlox::ReportFontData {\n\n${body}\n}  // namespace marlox::ReportFontData\n")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
