/*
 * Forwards the panel's notice to the owner's stored callback.
 */
#include "toolbar/PanelDelegate.h"

void PanelDelegate::beforeOrderOut()
{
    if (beforePanelOrderOut)
        beforePanelOrderOut();
}
