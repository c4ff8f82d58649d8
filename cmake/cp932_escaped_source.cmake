# Writes SOURCE (UTF-8) as OUTPUT with every non-ASCII character replaced by
# its CP932 bytes as octal escapes, so that a compiler without a CP932
# execution character set (clang, emcc) stores the same bytes as g++ with
# -fexec-charset=CP932. iconv makes the bytes; the escapes are octal, whose
# three digits never run into the text that follows (hex escapes would), and
# a CP932 trail byte that is ASCII (a backslash among them) is escaped too.
execute_process(COMMAND iconv -f UTF-8 -t CP932 "${SOURCE}"
  OUTPUT_FILE "${OUTPUT}.cp932" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "iconv could not convert ${SOURCE} to CP932")
endif()
file(READ "${OUTPUT}.cp932" hex HEX)
file(REMOVE "${OUTPUT}.cp932")
string(LENGTH "${hex}" hex_length)
set(text "")
set(pending_trail FALSE)
set(index 0)
while(index LESS hex_length)
  string(SUBSTRING "${hex}" ${index} 2 byte_hex)
  math(EXPR byte "0x${byte_hex}")
  math(EXPR index "${index} + 2")
  # Half-width katakana (A1-DF) stand alone; other bytes from 81 up lead a pair.
  if(pending_trail OR byte GREATER_EQUAL 128)
    math(EXPR d1 "${byte} / 64")
    math(EXPR d2 "(${byte} / 8) % 8")
    math(EXPR d3 "${byte} % 8")
    string(APPEND text "\\${d1}${d2}${d3}")
    if(pending_trail)
      set(pending_trail FALSE)
    elseif(NOT (byte GREATER_EQUAL 161 AND byte LESS_EQUAL 223))
      set(pending_trail TRUE)
    endif()
  else()
    string(ASCII ${byte} character)
    string(APPEND text "${character}")
  endif()
endwhile()
file(WRITE "${OUTPUT}" "${text}")
