#pragma once

#include <array>

namespace vesk::EnvSequence
{
/** One step of a sequence: length in quarter notes, amplitude, accent and an envelope shape
    (type 0 to 8; any other type is silent) tabulated over 2,048 points plus a guard entry. */
struct Step
{
    static constexpr int tableSize = 2048;

    double length = 0.25;
    double amp = 1.0;
    int type = 1;
    bool accent = false;
    std::array<float, tableSize + 1> shape{};

    /** A default step: the linear fall (type 1). */
    Step();

    /** Fills the shape table for the type and stores it. */
    void setShape (int newType) noexcept;
};
} // namespace vesk::EnvSequence
