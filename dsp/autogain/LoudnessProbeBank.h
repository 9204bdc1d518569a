#pragma once

#include "dsp/autogain/LoudnessProbe.h"
#include "dsp/autogain/ProbeLanes.h"

#include <array>

// The estimator's probes and their statistics: eighteen grid probes (three
// fuzz types at six drive settings) fed the fuzz input, and two live probes
// of one type fed the input before and after the input EQ.
//
// They run either as separate LoudnessProbe objects, the scalar reference,
// or as lanes (one vector code path per fuzz type, every grid point of it at
// once), chosen at prepare. The averages the estimator keeps are the same
// for both.
class LoudnessProbeBank
{
public:
    static constexpr int numModes = 3;
    static constexpr int numGridPoints = 6;
    using GridDriveGains = std::array<std::array<float, numGridPoints>, numModes>;

    // kernels: the lane code to run, or nullptr for the reference probes.
    // The live probes start as Germanium with no drive.
    void prepare (double probeRate, const GridDriveGains& driveGains, const ProbeLaneKernels* kernels) noexcept;

    bool runsLanes() const noexcept { return laneKernels != nullptr; }

    // One probe-rate step of the grid probes with the fuzz input and, if
    // withLive, of the live probes; each step stands for `decimation` host
    // samples.
    void step (float input, bool withLive, float beforeEq, float afterEq, int decimation) noexcept;

    // Puts both live models at a type's rest point; their tone, weighting
    // and energies carry on.
    void prepareLiveModels (FuzzMode mode, double probeRate) noexcept;
    void setLiveDriveGain (float driveGain) noexcept;

    // Sums of the current 32-sample window, and the averages.
    ToneEnergies gridWindow (int mode, int point) const noexcept;
    const ToneEnergies& gridSlow (int mode, int point) const noexcept { return gridSlowAverages[(size_t) index (mode, point)]; }
    const ToneEnergies& gridFast (int mode, int point) const noexcept { return gridFastAverages[(size_t) index (mode, point)]; }
    const ToneEnergies& livePreSlow() const noexcept { return liveSlowAverages[0]; }
    const ToneEnergies& livePostSlow() const noexcept { return liveSlowAverages[1]; }

    // The grid probes' averages, each as ToneEnergies does it for one probe.
    void moveGridFastTowardsWindow (double numSamples, double weight) noexcept;
    void moveGridSlowTowardsWindow (double numSamples, double weight) noexcept;
    void setGridFastFromWindow (double numSamples) noexcept;
    void copyGridFastToSlow() noexcept;
    void scaleGridAverages (double ratio) noexcept;
    void clearGridWindows() noexcept;

    // The grid windows summed since the last attack's onset, and since a
    // change of the playing's level began (LevelChangeFollower).
    void clearGridSinceOnset() noexcept { gridSinceOnset.fill ({}); }
    void addGridWindowToSinceOnset() noexcept { addGridWindowsTo (gridSinceOnset); }
    void addGridWindowToSinceChange() noexcept { addGridWindowsTo (gridSinceChange); }
    void startGridSinceChange() noexcept { gridSinceChange = gridSinceOnset; }
    void setGridSlowFromSinceChange (double numSamples) noexcept;

    void moveLiveSlowTowardsWindow (double numSamples, double weight) noexcept;
    void clearLiveWindows() noexcept;

private:
    static constexpr int numGridProbes = numModes * numGridPoints;

    static int index (int mode, int point) noexcept;
    ToneEnergies liveWindow (int which) const noexcept;

    const ProbeLaneKernels* laneKernels = nullptr;

    // The reference form.
    std::array<LoudnessProbe, numGridProbes> gridProbes {};
    std::array<LoudnessProbe, 2> liveProbes {};

    // The fast form: a group of lanes per fuzz type, and one for the live pair.
    std::array<GridProbeLanes, numModes> gridLanes {};
    LiveProbeLanes liveLanes;

    std::array<ToneEnergies, numGridProbes> gridSlowAverages {}, gridFastAverages {};
    std::array<ToneEnergies, 2> liveSlowAverages {};
    std::array<ToneEnergies, numGridProbes> gridSinceOnset {}, gridSinceChange {};

    void addGridWindowsTo (std::array<ToneEnergies, numGridProbes>& sums) const noexcept;
};
