// The probe lanes compiled for AVX2 and FMA (flags set by the build).
#include "dsp/ProbeLaneStep.h"

const ProbeLaneKernels probeLaneKernelsAvx2 = thisTargetsKernels;
