#!/bin/sh
# Fails when a source file includes a header of a layer above its own. The layers follow the
# libraries' link order, lowest first: a library may include its own headers and those of
# lower layers. Layers of one rank are peers and do not include each other.
#   scripts/check_layers.sh          the offending includes; exit 1 when there is one
#   scripts/check_layers.sh --list   also every include between layers, with its count
set -eu
cd "$(dirname "$0")/.."
list=0
[ "${1:-}" = "--list" ] && list=1

# rank  layer            the files it holds (globs from the root; the longest matching glob
#                        wins, so a folder's widget library is placed apart from its core)
layers='
1   common            common/*
2   outside           outside/*
3   framework         framework/*
4   outside_draw      outside/tools_draw.* outside/qn_widgets.* outside/qn_setting_wnd.*
5   appcore           kvt/appcore/*
6   video             kvt/video/*
7   document          kvt/document/*
8   tracking          kvt/tracking/*
8   horizontal        kvt/horizontal/*
9   tracking_screen   kvt/tracking/his_dlg.* kvt/tracking/screen_* kvt/tracking/set_marker_dlg.*
9   views             kvt/views/*
10  horizontal_gui    kvt/horizontal/ui/* kvt/horizontal/views/*
11  app               kvt/app/*
12  viewer3d          viewer3d/*
12  backup            backup/*
12  stepview          stepview/*
12  tools             tools/*
'
folders='common outside framework kvt viewer3d backup stepview tools'

# file:line:#include "path" for every include of a project header.
# shellcheck disable=SC2086
grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<](common|outside|framework|kvt|viewer3d|backup|stepview|tools)/' \
    --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.cc' $folders |
    awk -v list="$list" -v table="$layers" '
    BEGIN {
        n = 0
        lines = split(table, row, "\n")
        for (i = 1; i <= lines; ++i) {
            k = split(row[i], f, " ")
            if (k < 3)
                continue
            for (j = 3; j <= k; ++j) {
                ++n
                glob[n] = f[j]
                re = f[j]
                gsub(/\./, "\\.", re)
                gsub(/\*/, ".*", re)
                regex[n] = "^" re "$"
                rank[n] = f[1] + 0
                layer[n] = f[2]
            }
        }
        bad = 0
    }
    # The entry of the longest glob matching path; 0 when none does.
    function place(path,    i, best) {
        best = 0
        for (i = 1; i <= n; ++i)
            if (path ~ regex[i] && (best == 0 || length(glob[i]) > length(glob[best])))
                best = i
        return best
    }
    {
        file = $0
        sub(/:.*/, "", file)
        line = $0
        sub(/^[^:]*:/, "", line)
        lineNo = line
        sub(/:.*/, "", lineNo)
        target = line
        sub(/^[^"<]*["<]/, "", target)
        sub(/[">].*$/, "", target)
        from = place(file)
        to = place(target)
        if (from == 0 || to == 0) {
            printf "%s:%s: %s is in no layer: add it to the table of scripts/check_layers.sh\n",
                   file, lineNo, (from == 0 ? file : target)
            bad = 1
            next
        }
        if (layer[from] != layer[to])
            ++edges[layer[from] " -> " layer[to]]
        if (layer[from] != layer[to] && rank[to] >= rank[from]) {
            printf "%s:%s: %s (rank %d) includes %s of %s (rank %d)\n", file, lineNo,
                   layer[from], rank[from], target, layer[to], rank[to]
            bad = 1
        }
    }
    END {
        if (list)
            for (e in edges)
                printf "%6d  %s\n", edges[e], e | "sort -k2"
        close("sort -k2")
        exit bad
    }'
