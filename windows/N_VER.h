#pragma once

#include "platform/Form.h"

// The version window: the product, its version and a rights notice, above the main window.
class N_VER : public Form {
    Q_OBJECT
public:
    N_VER();

protected:
    void Form_Load() override;
};
