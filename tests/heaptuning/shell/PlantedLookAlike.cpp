// Names in comments pass (madvise(p, n, advice)), and so do calls of other classes' members.
#include "Advisor.h"

int plantedNothing(Advisor& a, Advisor* b) { return a.madvise(1) + b->madvise(2) + Advisor::mallopt(3); }
