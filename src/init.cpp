// Library initialisation: the routine table.
#include <cfloat>

#include <R_ext/Rdynload.h>

#include "config.h"
#include "hashing.h"
#include "storage.h"

extern "C" {

SEXP dupVornHash(SEXP x, SEXP margin, SEXP fromLast);
SEXP anyDupVornHash(SEXP x, SEXP margin, SEXP fromLast);
SEXP grpDupVornHash(SEXP x, SEXP margin, SEXP fromLast);
SEXP utf8Needed(SEXP x, SEXP margin, SEXP fromLast, SEXP found);
SEXP keptUnits(SEXP flags);
SEXP keptVornHash(SEXP x, SEXP margin, SEXP fromLast);
SEXP dropKept(void);
SEXP matchVornHash(SEXP x, SEXP table, SEXP margin, SEXP nomatch);
SEXP setOpVornHash(SEXP x, SEXP y, SEXP margin, SEXP op);
SEXP buildInfo(void);
SEXP staleArenaRead(void);
SEXP dbl_dig(void);

}

extern "C" SEXP dbl_dig(void) {
    SEXP res = Rf_protect(Rf_allocVector(INTSXP, 1));
    INTEGER(res)[0] = DBL_DIG;
    Rf_unprotect(1);
    return res;
}

static const R_CallMethodDef callTable[] = {
    {"dupVorn", (DL_FUNC)&dupVornHash, 3},
    {"anyDupVorn", (DL_FUNC)&anyDupVornHash, 3},
    {"grpDupVorn", (DL_FUNC)&grpDupVornHash, 3},
    {"utf8Needed", (DL_FUNC)&utf8Needed, 4},
    {"keptUnits", (DL_FUNC)&keptUnits, 1},
    {"keptVorn", (DL_FUNC)&keptVornHash, 3},
    {"dropKept", (DL_FUNC)&dropKept, 0},
    {"matchVorn", (DL_FUNC)&matchVornHash, 4},
    {"setOpVorn", (DL_FUNC)&setOpVornHash, 4},
    {"buildInfo", (DL_FUNC)&buildInfo, 0},
#ifdef TOLVANE_ASAN
    {"staleArenaRead", (DL_FUNC)&staleArenaRead, 0},
#endif
    {"dbl_dig", (DL_FUNC)&dbl_dig, 0},
    {NULL, NULL, 0}};

// Dynamic symbol lookup is left on, so the routines can also be reached by
// their symbol names.
extern "C" void R_init_tolvane(DllInfo* dll) {
    if (!initHash()) Rf_error("Hashing initialization error");
    // Until this has run, marksAsExpected is false and utf8Needed() answers TRUE for any character
    // matrix.
    tolvane::readStringMarks();
    R_registerRoutines(dll, NULL, callTable, NULL, NULL);
}

// The arenas' kept chunks are mappings of their own, and their lists are on
// the heap: both would outlive the library.
extern "C" void R_unload_tolvane(DllInfo*) { tolvane::dropKeptChunks(); }
