// Whether standard error goes to a terminal, so that progress lines are shown only to a person watching.
#pragma once

namespace zelkor {

bool ErrorIsTerminal();

}  // namespace zelkor
