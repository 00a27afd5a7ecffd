/*
 * Holds the tag editor's 25 key labels; fewer initialisers would leave trailing null pointers, and
 * more would fail to compile.
 */
#include "common/tag_editor_keys.h"

const char* const kTagEditorKeys[kTagEditorKeyCount] = {
    "--",     "11/A",    "06/Bb",  "01/B",   "08/C",    "03/Db",   "10/D",   "05/Eb",  "12/E",
    "07/F",   "02/Gb",   "09/G",   "04/Ab",  "08m/Am",  "03m/Bbm", "10m/Bm", "05m/Cm", "12m/Dbm",
    "07m/Dm", "02m/Ebm", "09m/Em", "04m/Fm", "11m/Gbm", "06m/Gm",  "01m/Abm"};
