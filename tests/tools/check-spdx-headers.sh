#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# check-spdx-headers.sh TOOL: runs tools/spdx-headers on a small repository of every kind of
# file and checks what it adds, where, and what it leaves alone.
set -euo pipefail
tool="$1"
# Run from a git hook or `git rebase --exec`, GIT_DIR would point this test's `git init` at
# the project's own repository.
unset GIT_DIR GIT_WORK_TREE GIT_INDEX_FILE GIT_COMMON_DIR GIT_OBJECT_DIRECTORY
command -v git >/dev/null || { echo "git is not installed: skipped"; exit 77; }

repository=$(mktemp -d)
trap 'rm -rf "$repository"' EXIT
cd "$repository"
git init -q .
mkdir -p src scripts .ci
printf '#pragma once\nint f();\n' >src/a.h
printf '// SPDX-License-Identifier: GPL-3.0-or-later\nint g();\n' >src/done.cpp
printf 'add_library(x a.cpp)\n' >CMakeLists.txt
printf '#!/usr/bin/env bash\necho run\n' >scripts/run
printf '#!/usr/bin/env python3\n"""Doc."""\n' >scripts/tool.py
printf '#!/bin/sh\necho ci\n' >.ci/run
printf '# Title\n' >README.md
printf '{"a": 1}\n' >profile.json
chmod +x scripts/run scripts/tool.py
git add -A

fail() {
    echo "FAIL: $*"
    exit 1
}

if "$tool" --check "$repository" >check.out; then
    fail "--check passed with files lacking the line"
fi
for file in src/a.h CMakeLists.txt scripts/run scripts/tool.py; do
    grep -qx "no SPDX line: $file" check.out || fail "--check did not name $file"
done
[ "$(grep -c "no SPDX line" check.out)" -eq 4 ] || fail "--check named others: $(cat check.out)"
git diff --quiet || fail "--check changed files"

"$tool" "$repository" >/dev/null
[ "$(head -n 1 src/a.h)" = "// SPDX-License-Identifier: GPL-3.0-or-later" ] || fail "a.h: $(head -n 1 src/a.h)"
[ "$(sed -n 2p src/a.h)" = "#pragma once" ] || fail "a.h lost its first line"
[ "$(head -n 1 CMakeLists.txt)" = "# SPDX-License-Identifier: GPL-3.0-or-later" ] || fail "CMakeLists.txt"
for script in scripts/run scripts/tool.py; do
    [[ "$(head -n 1 "$script")" == '#!'* ]] || fail "$script: the shebang is no longer first"
    [ "$(sed -n 2p "$script")" = "# SPDX-License-Identifier: GPL-3.0-or-later" ] || fail "$script: no line after the shebang"
    [ -x "$script" ] || fail "$script lost its execute bit"
done
[ "$(wc -l <scripts/run)" -eq 3 ] || fail "scripts/run: lines lost or doubled"
git diff --quiet -- src/done.cpp README.md profile.json .ci/run || fail "changed a file it must leave alone"

"$tool" "$repository" >second.out
[ ! -s second.out ] || fail "a second run changed: $(cat second.out)"
"$tool" --check "$repository" >/dev/null || fail "--check fails after the tool ran"
echo "spdx-headers: all checks passed"
