#!/bin/sh
# Whether an Ardour test's runs with the plug-in ended in an abort or a hang more often than its
# control runs (the same session without the plug-in, run beside them under the same load and heap
# checks) can be put down to chance: a one-sided Fisher exact test. Its p is the chance that, were
# the plug-in no cause, at least PLUGIN_DOWN of all the runs that went down would have fallen on the
# plug-in's runs. Prints the counts and p, for the log, and exits 1 when p is below LEVEL (0.05
# when not given): the plug-in is then taken to make Ardour abort or hang, whatever frames the
# cores show (a heap it corrupted aborts wherever the heap is next checked, often in Ardour's own
# objects). Five runs a side fail on four of five going down against none; three against none, and
# so a fault that downs two runs in five, is within chance at that count. Fifteen a side (the Ardour
# tests' count) fail on six going down against none or one: two in five. Three runs a side can never
# fail.
#
# usage: ArdourAbortRate.sh PLUGIN_DOWN PLUGIN_RUNS CONTROL_DOWN CONTROL_RUNS [LEVEL]
set -eu

awk -v a="$1" -v n="$2" -v c="$3" -v m="$4" -v level="${5:-0.05}" '
    function choose(total, k,    r, i) {
        if (k < 0 || k > total) return 0
        r = 1
        for (i = 1; i <= k; i++) r = r * (total - k + i) / i
        return r
    }
    BEGIN {
        if (a !~ /^[0-9]+$/ || n !~ /^[0-9]+$/ || c !~ /^[0-9]+$/ || m !~ /^[0-9]+$/ || a > n || c > m || n == 0 || m == 0) {
            print "the counts must be whole numbers of runs, each side at least one run: " a " of " n ", " c " of " m
            exit 2
        }
        down = a + c
        p = 0
        for (x = a; x <= down && x <= n; x++) p += choose(n, x) * choose(m, down - x)
        p /= choose(n + m, down)
        if (p > 1) p = 1
        told = sprintf("with the plug-in %d of %d runs aborted or hung, without it %d of %d: one-sided Fisher exact p = %.4f", a, n, c, m, p)
        # Every run with the plug-in down and none without is the least p there can be.
        if (1 / choose(n + m, n) >= level)
            told = told sprintf(" (at %d and %d runs no count reaches below %s: more runs are needed)", n, m, level)
        if (p < level) {
            printf "%s, below %s: the plug-in makes Ardour abort or hang more often than Ardour does without it\n", told, level
            exit 1
        }
        printf "%s, not below %s: as often as chance allows beside the runs without the plug-in\n", told, level
        exit 0
    }'
