#include "game/levels/editor/LevelEditor.h"

#include "platform/CallTrace.h"

void CLevelEditor::Load()
{
    TraceCall("CLevelEditor::Load");
    ++m_nLoads;
}

void CLevelEditor::PreUpdate()
{
    TraceCall("CLevelEditor::PreUpdate");
    ++m_nPreUpdates;
}

void CLevelEditor::Update()
{
    TraceCall("CLevelEditor::Update");
    ++m_nUpdates;
}

void CLevelEditor::UpdateFreeCamera()
{
    TraceCall("CLevelEditor::UpdateFreeCamera");
    ++m_nFreeCameraSteps;
}

void CLevelEditor::MainUpdate(bool bFreeCamera)
{
    TraceCall("CLevelEditor::MainUpdate");
    ++m_nMainUpdates;
    m_bLastFreeCamera = bFreeCamera;
}
