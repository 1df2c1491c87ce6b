/*
 * Runs the plot command by returning 2, whatever options it is given.
 */
#include "plot_command.h"

namespace zelhost {

int RunPlot(const Options&) {
    return 2;
}

}  // namespace zelhost
