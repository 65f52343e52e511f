#pragma once

#include "settings/ShownError.h"

namespace fb {

// No client library could be loaded under any of its names: without one no
// database can be read, which the settings dialog tells the user rather
// than leave the branch list silently empty.
class ClientMissing : public ShownError {
public:
    using ShownError::ShownError;
};

} // namespace fb
