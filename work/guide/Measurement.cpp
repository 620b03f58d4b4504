/*
 * Toggles area measurement: a nonzero SQUARE ends it, while zero starts the next number and
 * records it.
 */
#include "Measurement.h"

#include "work/core/FieldWork.h"

namespace kv::work {

int Measure(FieldWork& work)
{
    double& square = work.aView[view::SQUARE].Value;
    if (square != 0) {
        square = 0;
        return 0;
    }
    WorkState& st = work.state;
    st.MaxSquare += 1;
    square = st.MaxSquare;
    // If this throws, SQUARE and MaxSquare already hold the new number.
    work.registry.writeSquares(st.FieldNumber, st.MaxSquare);
    return st.MaxSquare;
}

} // namespace kv::work
