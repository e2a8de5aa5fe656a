; VEXA.SPC - calls known to be active, for the super check partial.
; One call per line (the first 20 characters count).
QQ1ABC
QQ1XYZ
QQ2ABC
QQ2KLM
QQ3DEF
QQ4GHI
QQ5JKL
QQ6MNO
QQ7PQR
QQ8STU
QQ9XYW
QQ0VWX
