#pragma once

#include <fftw3.h>

namespace corpusmaker
{
/** Every FFTW plan of the program is made and destroyed here, under one lock (FFTW's planner is
    not thread-safe; executing a plan needs no lock). When the last plan goes, FFTW's planner gives
    back all it keeps (fftwf_cleanup): the plug-in links a copy of FFTW of its own, and a host that
    unloads the plug-in would otherwise lose that memory each time. Any thread but the audio thread. */
class FftwPlans
{
public:
    /** A forward real-to-complex plan of size samples (FFTW_ESTIMATE), or null when FFTW gives none. */
    static fftwf_plan makeRealForward (int size, float* input, fftwf_complex* output);

    /** Destroys a plan of makeRealForward (null does nothing), and the planner's memory with the last. */
    static void destroy (fftwf_plan plan);

    /** How many plans are alive in the process. */
    static int getNumAlive();
};
} // namespace corpusmaker
