// The probe lanes compiled for the x86-64 baseline, SSE2 (flags set by the build).
#include "dsp/ProbeLaneStep.h"

const ProbeLaneKernels probeLaneKernelsSse2 = thisTargetsKernels;
