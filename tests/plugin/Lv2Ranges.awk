# Compares the parameters an LV2 description (dsp.ttl, as JUCE writes it and the build completes
# it) gives with a table of "index,name,minimum,maximum,default,skew" rows: each parameter's
# lv2:minimum, lv2:maximum and lv2:default, and its snpx:skew, within a hundred-thousandth of its
# range (the defaults pass through single-precision conversions).
#   awk -F, -v description=dsp.ttl -f Lv2Ranges.awk HostParameters.csv

function near(a, b, range) {
    d = a - b
    if (d < 0) d = -d
    return d <= 1e-5 * range
}

BEGIN {
    while ((getline line < description) > 0) {
        sub(/\r$/, "", line)
        split(line, w, " ")
        if (line ~ /^plug:p[0-9]+$/) { p = substr(line, 7); continue }
        if (line ~ /^plug:p[0-9]+ snpx:skew /) { skew[substr(w[1], 7)] = w[3]; continue }
        if (p == "") continue
        if (w[1] == "lv2:default") def[p] = w[2]
        if (w[1] == "lv2:minimum") lo[p] = w[2]
        if (w[1] == "lv2:maximum") hi[p] = w[2]
        if (line ~ /[.]$/) p = ""
    }
}

/^[0-9]/ {
    i = $1
    range = $4 - $3
    checked++
    if (!(i in lo) || !(i in hi) || !(i in def) || !(i in skew)) {
        print "parameter " i " (" $2 ") lacks its range, default or skew"
        bad = 1
        next
    }
    if (!near(lo[i], $3, range) || !near(hi[i], $4, range) || !near(def[i], $5, range) || !near(skew[i], $6, 1)) {
        print "parameter " i " (" $2 ") is described as " lo[i] ".." hi[i] ", default " def[i] ", skew " skew[i] "; the table says " $3 ".." $4 ", default " $5 ", skew " $6
        bad = 1
    }
}

END {
    if (checked != 50) {
        print "the table holds " checked " rows, not 50"
        bad = 1
    }
    exit bad
}
