#include "device/Device.h"
#include "host/LoadModule.h"

void lm_alg_main()
{
    LmAlgInit(AlgoCreate);
    kernel::stop(kernel::current_process());
}
