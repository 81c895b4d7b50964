// Builders that InitTables runs after the geometric tables; each lives beside the data it fills.
#pragma once

namespace zelkor {

void InitZobristTable();
void InitMaterialSelectors();

}  // namespace zelkor
