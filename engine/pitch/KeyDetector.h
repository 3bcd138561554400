#pragma once

#include <cstdint>

namespace murmelio
{

// Finds the key of the melody for the automatic scales: a decaying pitch-class histogram of the
// tracked notes, scored every 64th update against the 24 major and minor keys (share inside the
// key's scale plus a little of the Krumhansl-Kessler profile correlation), with a margin and
// persistence rule before the key changes. Keys are 0 … 11 major on C … B, 12 … 23 minor.
class KeyDetector
{
public:
    /** One voiced frame: the tracker's smoothed note and the frame energy in dB. */
    void addObservation (float note, float energyDb) noexcept;

    /** Once per processing call under the automatic scales; re-estimates every 64th call. */
    void update() noexcept;

    /** Loads key 0 … 23 as established, with a histogram that favours it; other values are ignored. */
    void setKey (int key) noexcept;

    /** The current key's seven-note (or pentatonic) pitch classes; all twelve while no key is established. */
    std::uint16_t pitchClassMask (bool pentatonic) const noexcept;

    /** The engine's reset: forget the melody, keep the estimate pace and the weights. */
    void reset() noexcept;

    /** tonic, plus 12 for a minor key; 0 (C major) until a key is established. */
    int currentKey() const noexcept { return tonic + (minor ? 12 : 0); }

    /** Whether a key is established: by an estimate or by setKey. */
    bool hasKey() const noexcept { return valid; }

private:
    friend struct KeyDetectorTestAccess;

    void estimate() noexcept;

    float histogram[12] {}; // decaying weight of each pitch class from C
    float histogramTotal = 0.0f;
    float correlationWeight = 0.1f;
    int callCounter = 0;
    int tonic = 0;
    int candidateKey = -1;
    int observationCount = 0;
    int candidateSince = 0;
    bool minor = false;
    bool valid = false;
};

} // namespace murmelio
