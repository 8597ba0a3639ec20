#!/usr/bin/env bash
# The reader and the component under AddressSanitizer and UBSan: the whole corpus
# through xlsdump, and the reader, importer and controller tests.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset asan >/dev/null
cmake --build --preset asan --target xlsdump test_excel test_importers test_controller
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
corpus=$(sed -n 's/^QEL_CORPUS_DIR:PATH=//p' build/asan/CMakeCache.txt)
sh tests/excel/corpus_clean.sh build/asan/tools/xlsdump/xlsdump "$corpus"
# The other formats: the real-world files, and the hostile and broken format fixtures.
if [ -d "$corpus/../corpus-modern" ]; then
  sh tests/excel/corpus_clean.sh build/asan/tools/xlsdump/xlsdump "$corpus/../corpus-modern" '*'
fi
sh tests/excel/corpus_clean.sh build/asan/tools/xlsdump/xlsdump tests/excel/formats '*'
for t in excel/test_excel importers/test_importers controller/test_controller; do
  build/asan/tests/$t --gtest_brief=1
done
echo "sanitized: corpus and tests clean"
