/*
 * Registers the quorbel resources through a global-scope helper, because Q_INIT_RESOURCE cannot be
 * used inside a namespace.
 */
#include "core/Resources.h"

#include <QtGlobal>

static void initQuorbelResources()
{
    Q_INIT_RESOURCE(quorbel);
}

void quorbel::initResources()
{
    initQuorbelResources();
}
