// The probe lanes compiled for AVX-512 (F, VL, DQ) with FMA (flags set by the build).
#include "dsp/ProbeLaneStep.h"

const ProbeLaneKernels probeLaneKernelsAvx512 = thisTargetsKernels;
