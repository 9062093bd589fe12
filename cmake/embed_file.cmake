# Writes OUTPUT, a C++ file defining FUNCTION (namespace app) that returns the bytes of INPUT.
file(READ ${INPUT} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUTPUT} "#include <span>\nnamespace app {\nnamespace {\nconst unsigned char kData[] = {${bytes}};\n}\nstd::span<const unsigned char> ${FUNCTION}() { return kData; }\n}  // namespace app\n")
