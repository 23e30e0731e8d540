# cmake -DOUTPUT=header -DCODE=object -DCOMPILER=text -P BuildStamp.cmake
# Writes what the signature block says about this build. The signature is the first 29 bytes of the code's SHA-256.

file(SHA256 "${CODE}" digest)
string(SUBSTRING ${digest} 0 58 signature)
string(TOUPPER ${signature} signature)
string(TIMESTAMP date "%B %d %Y %H:%M:%S" UTC)
file(WRITE "${OUTPUT}"
    "#define BUILD_COMPILER \"${COMPILER}\"\n"
    "#define BUILD_DATE \"${date}\"\n"
    "#define BUILD_SIGNATURE \"${signature}\"\n")
