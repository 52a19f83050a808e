# cmake -DOUTPUT=<file> -DINPUTS=<a.css|b.css|...> -P concat_sheets.cmake
# Joins the sheets in order, each after a comment naming its source.
string(REPLACE "|" ";" inputs "${INPUTS}")
set(joined "")
foreach(input IN LISTS inputs)
  file(READ ${input} text)
  get_filename_component(name ${input} NAME)
  string(APPEND joined "/* ---- ${name} ---- */\n${text}\n")
endforeach()
file(WRITE ${OUTPUT}.tmp "${joined}")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
