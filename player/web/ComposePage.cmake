cmake_minimum_required(VERSION 3.25)

# Composes the player page: the template with the face's script, the core's script and the start
# script inlined, the core's WebAssembly gzip-compressed as base64 text in an element no script
# runs (the start script inflates it with the browser's DecompressionStream and hands it to the
# core), and a Content-Security-Policy that allows exactly those scripts (by their SHA-256
# digests), the core's compilation and inline styles: no network request of any kind, and no
# picture from anywhere (the play bar's glyphs are drawn on canvases).
# Usage: cmake -DTEMPLATE=page.html -DTEXT=page-text.js -DFACE=face.js -DCORE=core.js -DWASM=core.wasm \
#              -DPANEL=panel.html|"" -DOUTPUT=page.html -P ComposePage.cmake

# The base64 text of the bytes spelled by `hex`.
function(hex_to_base64 hex result)
  set(alphabet "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
  string(LENGTH "${hex}" length)
  set(text "")
  set(at 0)
  while(at LESS length)
    set(value 0)
    set(count 0)
    foreach(i RANGE 2)
      math(EXPR value "${value} * 256")
      math(EXPR position "${at} + ${i} * 2")
      if(position LESS length)
        string(SUBSTRING "${hex}" ${position} 2 pair)
        math(EXPR value "${value} + 0x${pair}")
        math(EXPR count "${count} + 1")
      endif()
    endforeach()
    foreach(shift 18 12 6 0)
      math(EXPR index "(${value} >> ${shift}) & 63")
      string(SUBSTRING "${alphabet}" ${index} 1 character)
      string(APPEND text "${character}")
    endforeach()
    if(count EQUAL 1)
      string(SUBSTRING "${text}" 0 -1 text)
      string(LENGTH "${text}" textLength)
      math(EXPR keep "${textLength} - 2")
      string(SUBSTRING "${text}" 0 ${keep} text)
      string(APPEND text "==")
    elseif(count EQUAL 2)
      string(LENGTH "${text}" textLength)
      math(EXPR keep "${textLength} - 1")
      string(SUBSTRING "${text}" 0 ${keep} text)
      string(APPEND text "=")
    endif()
    math(EXPR at "${at} + 6")
  endwhile()
  set(${result} "${text}" PARENT_SCOPE)
endfunction()

file(READ "${TEMPLATE}" page)
file(READ "${TEXT}" text)
file(READ "${FACE}" face)
string(PREPEND face "${text}\n")
file(READ "${CORE}" core)
set(panel "")
if(PANEL)
  file(READ "${PANEL}" panel)
endif()
get_filename_component(work "${OUTPUT}" DIRECTORY)
set(packed "${work}/tarvomi-core.wasm.gz")
file(REMOVE "${packed}")
file(ARCHIVE_CREATE OUTPUT "${packed}" PATHS "${WASM}" FORMAT raw COMPRESSION GZip
     COMPRESSION_LEVEL 9 MTIME 0)
# The compressed bytes as they are, in the page's windows-1252, escaped as the page's stream is
# (NUL, CR, '<' and '=' as '=' and the byte plus 64): a quarter shorter than base64.
set(escaped "${work}/tarvomi-core.wasm.gz.text")
execute_process(COMMAND perl -0777 -pe "s/([\\x00\\x0D<=])/'='.chr((ord(\$1)+64)&255)/ge"
                INPUT_FILE "${packed}" OUTPUT_FILE "${escaped}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "perl could not escape ${packed}")
endif()
file(READ "${escaped}" wasm)
set(start [=[(async () => {
  const packed = TarvomiPageText.decodeEscaped(
      document.getElementById("tarvomi-core-wasm").textContent);
  const wasm = await new Response(
      new Blob([packed]).stream().pipeThrough(new DecompressionStream("gzip"))).arrayBuffer();
  TarvomiFace.start(await TarvomiCore({ wasmBinary: new Uint8Array(wasm) }));
})();]=])
set(policy "default-src 'none'; script-src")
foreach(script face core start)
  string(SHA256 digest "${${script}}")
  hex_to_base64("${digest}" encoded)
  string(APPEND policy " 'sha256-${encoded}'")
endforeach()
string(APPEND policy " 'wasm-unsafe-eval'; style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'")
string(REPLACE "@CONTENT_SECURITY_POLICY@" "${policy}" page "${page}")
string(REPLACE "@OPEN_PANEL@" "${panel}" page "${page}")
string(REPLACE "@CORE_WASM@" "${wasm}" page "${page}")
# The scripts last: their text is not searched for the other placeholders.
string(REPLACE "@START@" "${start}" page "${page}")
string(REPLACE "@FACE@" "${face}" page "${page}")
string(REPLACE "@CORE@" "${core}" page "${page}")
file(WRITE "${OUTPUT}" "${page}")
