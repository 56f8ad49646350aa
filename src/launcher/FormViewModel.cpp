/*
 * Builds the form's cells: one empty ViewModel per parameter, keyed by id.
 */
#include "launcher/FormViewModel.h"

FormViewModel FormViewModel::fromParams(const QList<Param>& params)
{
    FormViewModel vm;
    for (const Param& param : params)
        vm.items.insert(param.id, ViewModel{param.name, {}});
    return vm;
}
