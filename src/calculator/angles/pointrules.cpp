#include "pointrules.h"

#include "inputerror.h"
#include "printable.h"

#include <string>

namespace osmira {

RoundedAngles roundAngles(LookAngles sun, LookAngles view)
{
    // Every angle is checked before any is rounded: a NaN or an overflow
    // must never turn into a plausible number.
    const auto check = [](double value, double limit, const char *name) {
        if (!(value >= 0.0 && value <= limit)) {
            throw InputError(std::string("internal error: ") + name + " came out as "
                             + shortNumber(value) + "; please report this line");
        }
    };
    check(sun.zenith, 180.0, "sza");
    check(sun.azimuth, 360.0, "saa");
    check(view.zenith, 180.0, "vza");
    check(view.azimuth, 360.0, "vaa");
    double micro[5];
    microAngles(sun, view, micro);
    RoundedAngles rounded;
    for (int i = 0; i < 5; ++i)
        rounded.micro[i] = static_cast<std::int64_t>(micro[i]);
    return rounded;
}

} // namespace osmira
