#pragma once
// Put in front of every core source by the fuzz build (tools/fuzz.sh): the
// core's writable globals, those of its files' own namespaces and the
// statics inside its functions too, go into two sections of their own. The
// linker marks their bounds with __start_ and __stop_ symbols, through which
// the fuzz targets save the machine and put it back whole before each input
// (tests/fuzz/snapshot.h). The address sanitizer still gives each of these
// globals its red zone.
#pragma clang section bss = "morvalune_core_bss" data = "morvalune_core_data"
