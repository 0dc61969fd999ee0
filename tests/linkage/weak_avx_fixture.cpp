// A file that breaks the rule the linkage check enforces: compiled for AVX2,
// it instantiates std::max<double>, whose out-of-line copy is a weak symbol
// made of VEX instructions when the file is built without optimisation. The
// check must reject this object.
#include <algorithm>

double korvexFixtureLarger(const double* a, const double* b) { return std::max<double>(*a, *b); }
