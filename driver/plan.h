// velmora --plan: which files a run would put onto which diskette, for
// empty diskettes of the drive's format, printed without a terminal and
// without touching any drive.
#pragma once

#include <cstdio>
#include <vector>

#include "driver/resume.h"
#include "driver/state.h"

// format_kb: the --format given, 0 for the drive's own. `earlier`: what
// an earlier run copied (--resume), or null. `volume_name`: VOLUME of
// velmora.def, for the labels of "Label diskettes". `rows`: where the
// plan's files go, one tab-separated line each (see plan_rows.h), `out`
// then getting the rest; null for the plan a person reads, all on `out`.
// Returns the status:
// 0, 3 when some matching files go onto no diskette (the plan names
// them), 1 for a drive that a run would refuse.
int plan_run(int16* misc_data, file_spec_entry* file_spec, FILE_INFO* filelist,
             FILE_ORIGIN* file_origin, int16* file_index, int16* copy_list, int16* total_files,
             int format_kb, const earlier_run* earlier, std::FILE* out,
             const char* volume_name = nullptr, std::FILE* rows = nullptr);

// The figures of the empty diskette a plan assumes for the drive (the
// image set's format, what its medium holds when empty, or 1440 KB, less
// the root entry of a label with "Label diskettes" on) into
// disk_clusters, free_clusters, cluster_bytes and free_entries: those a
// grouped run groups the files for. False for figures no diskette has.
bool plan_empty_diskette(int drive, int16* misc_data);

// How many empty diskettes of the drive's format the choice diskette
// after diskette fills with the files left, as a plan counts them: what a
// run on fresh images of a set takes. The tables are left as they are.
int plan_diskette_count(int drive, const int16* misc_data, const int16* file_index,
                        FILE_INFO* filelist, FILE_ORIGIN* file_origin, int16 total_files);
