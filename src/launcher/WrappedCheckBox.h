#pragma once

#include "data/PromptTemplate.h"
#include "launcher/ViewModel.h"

#include <QWidget>

class TitleToggleStyle;

// The command form's field for a yes/no parameter: a check box titled with the parameter's
// name. Every tick or untick goes into the parameter's cell, so a box ticked and cleared
// again holds false, while one never touched leaves the cell empty.
class WrappedCheckBox : public QWidget {
    Q_OBJECT
public:
    WrappedCheckBox(Param param, ViewModelBinding vm, QWidget* parent = nullptr);

    const Param& param() const { return m_param; }
    bool isOn() const { return m_isOn; }
    TitleToggleStyle* toggle() const { return m_toggle; }

private:
    void isOnChanged(bool isOn);

    Param m_param;
    ViewModelBinding m_vm;
    bool m_isOn = false;
    TitleToggleStyle* m_toggle;
};
