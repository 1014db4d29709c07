// The ten process-wide engines. Defined here, in this order, so that they are
// constructed set engines first and destroyed in the reverse order.
#include "config.h"
#include "engines.h"

// Compile and export the int methods as functions in their own right.
template class vecSetHash<int>;
template class vecMapHash<int>;

vecSetHash<int> intVecSetHash;
vecSetHash<double> doubleVecSetHash;
vecSetHash<CharSEXP> charsexpVecSetHash;
vecSetHash<Rcomplex> cmplxVecSetHash;
vecSetHash<unsigned char> rawVecSetHash;
vecMapHash<int> intVecMapHash;
vecMapHash<double> doubleVecMapHash;
vecMapHash<CharSEXP> charsexpVecMapHash;
vecMapHash<Rcomplex> cmplxVecMapHash;
vecMapHash<unsigned char> rawVecMapHash;
