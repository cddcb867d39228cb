// The level editor's input, HUD and settings file: the mouse picks and drags cells on the ground, the keys
// run the editing operations, the HUD shows the help, the selection and the save state, and
// "editor.conf" holds the mouse sensitivity.
#include "game/levels/editor/LevelEditor.h"

#include "engine/foundation/math/MathConstants.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/input/Keyboard.h"
#include "engine/foundation/input/Mouse.h"
#include "engine/foundation/text/GlyphText.h"
#include "engine/scene/contact/WorldQuery.h"
#include "engine/scene/world/KelvarWorld.h"
#include "game/data/database/EncipheredFiles.h"
#include "game/entities/presentation/ScreenOverlay.h"
#include "game/levels/items/ItemsGroup.h"
#include "game/levels/editor/EditorGizmo.h"
#include "game/levels/editor/EditorHeatMaps.h"
#include "game/levels/editor/EditorOptions.h"
#include "game/levels/editor/MapImageBaker.h"
#include "platform/process/CallTrace.h"
#include "platform/dialog/MessageBox.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
constexpr float kVirtualWidth = 640.0f;
constexpr float kVirtualHeight = 480.0f;
constexpr float kViewFovDegrees = 40.0f;
constexpr float kPanelLeft = 0.8f; // the main panel: the right fifth of the screen
constexpr float kHudTextSize = 0.003f; // font size per unit of the HUD's text scale

// Mouse pressure numbers.
constexpr int kMouseLeft = 4;
constexpr int kMouseRight = 5;
constexpr int kMouseMiddle = 6;
constexpr int kMouseWheelForward = 8;
constexpr int kMouseWheelBack = 9;

// The plain document under its name and its enciphered sibling (the form the reader reads).
bool SaveDocument(const char* pFileName, tinyxml2::XMLDocument& doc)
{
    const bool bPlain = doc.SaveFile(pFileName) == tinyxml2::XML_SUCCESS;
    // Written even when the plain file failed, so both forms are tried; the result is true only if
    // both succeeded.
    const bool bCiphered = SaveCipheredXML(pFileName, doc);
    if (!bPlain || !bCiphered)
        LogPrintf("Level editor: %s cannot be written\n", pFileName);
    return bPlain && bCiphered;
}

void WriteDefaultConfig(const char* pFileName)
{
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement* pConf = doc.NewElement("conf");
    doc.InsertFirstChild(pConf);
    pConf->InsertNewChildElement("mouse")->SetAttribute("sensitivity", 1);
    SaveDocument(pFileName, doc);
}

SVec3 Normalised(const SVec3& v)
{
    // A zero vector comes back unchanged, which avoids dividing by zero.
    const float n = Length(v);
    return n > 0.0f ? v * (1.0f / n) : v;
}
} // namespace

void CLevelEditor::LoadConfig(const char* pFileName)
{
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement* pConf = nullptr;
    if (LoadCipheredXML(pFileName, doc) == e_CipheredXmlLoaded)
        pConf = doc.FirstChildElement();
    // No readable document or another root name: the default file is written and m_fSensitivity
    // keeps the value it had.
    if (!pConf || std::strcmp(pConf->Name(), "conf") != 0)
    {
        LogPrintf("Level editor: %s is missing or not a settings file, the default one is written\n", pFileName);
        WriteDefaultConfig(pFileName);
        return;
    }
    // -1 marks that no mouse element with a sensitivity was met; the test after the loop depends
    // on it.
    float fLast = -1.0f;
    for (tinyxml2::XMLElement* e = pConf->FirstChildElement("mouse"); e; e = e->NextSiblingElement("mouse"))
    {
        const char* pValue = e->Attribute("sensitivity");
        if (!pValue)
            continue;
        fLast = float(std::atof(pValue));
        // The negated test also catches NaN. A value out of range is reported here and still
        // passed on below; when several mouse elements exist, the last one wins.
        if (!(fLast >= MIN_SENS_MOUSE) || fLast > CCursor{}.m_fSensibility_Max)
            LogPrintf("Level editor: mouse sensitivity %s is outside %g..%g\n", pValue, double(MIN_SENS_MOUSE),
                      double(CCursor{}.m_fSensibility_Max));
        m_fSensitivity = fLast;
        if (m_pMouse)
            m_pMouse->m_Cursor.SetSensibility(fLast);
    }
    if (fLast != -1.0f)
        return;
    // Added to the loaded document, not to a fresh one, so its other settings survive the save.
    pConf->InsertNewChildElement("mouse")->SetAttribute("sensitivity", 1);
    SaveDocument(pFileName, doc);
}

bool CLevelEditor::KeyPressed(int32_t nScanCode) const
{
    // True for the press itself, where KeyDown below is true as long as the key is held; without a
    // keyboard both are false.
    return m_pKeyboard && m_pKeyboard->WasPressed(KeyOfScanCode(nScanCode));
}

bool CLevelEditor::KeyDown(int32_t nScanCode) const
{
    return m_pKeyboard && m_pKeyboard->IsDown(KeyOfScanCode(nScanCode));
}

void CLevelEditor::SelectCell(int32_t nColumn, int32_t nRow, bool bAdd)
{
    if (!m_pGrid || !m_pGrid->Select(nColumn, nRow, bAdd) || !m_pBlocks)
        return;
    // A plain click takes the block's own model as the paint model; adding to the selection resets
    // it to 0, which HandleMouse treats as nothing to paint with.
    m_pBlocks->SetPaintModel(bAdd ? 0 : m_pGrid->GetBlock(nColumn, nRow)->nModel);
}

bool CLevelEditor::PickCursorPoint(float fCursorX, float fCursorY, SVec3* pOut) const
{
    // Without a loaded world the pick falls back to the ground plane at height 0.
    if (!g_pKelvarWorld)
        return CursorRay(fCursorX, fCursorY, pOut);
    const SVec3 vEnd = PanelPointToWorld(fCursorX, fCursorY, 2.0f * m_fDistance);
    // QuerySegment answers through the global WorldQueryResult, so it is reset first, or an old
    // hit could be taken for a new one.
    WorldQueryResult = SWorldQueryResult();
    WorldQueryResult.m_fHitDistance = 1e30f;
    g_pKelvarWorld->QuerySegment(m_vEye, vEnd);
    if (WorldQueryResult.m_nHitState != e_WorldHit_Polygon)
        return false;
    // The hit distance is a fraction of the segment, not a length: 0.5 is the point halfway
    // between the eye and vEnd.
    const float t = WorldQueryResult.m_fHitDistance;
    *pOut = m_vEye + (vEnd - m_vEye) * t;
    return true;
}

bool CLevelEditor::CursorRay(float fCursorX, float fCursorY, SVec3* pOut) const
{
    // The view from the eye towards the target, 40 degrees high, over the 4:3 virtual screen.
    const SVec3 forward = Normalised(m_vTarget - m_vEye);
    // Looking straight up or down makes the cross product with the vertical vanish; the x axis
    // then serves as right, so the normalisation below has a length to work with.
    SVec3 right = Cross(SVec3{0.0f, 1.0f, 0.0f}, forward);
    if (right.x * right.x + right.y * right.y + right.z * right.z < 1e-8f)
        right = SVec3{1.0f, 0.0f, 0.0f};
    right = Normalised(right);
    const SVec3 up = Cross(forward, right);
    const float fHalf = std::tan(kViewFovDegrees * 0.5f * kPi / 180.0f);
    // The cursor maps to -1..1 across the screen. The half height is tan(20 degrees), about 0.364,
    // and the half width is 4/3 of it: x = 640 gives sx of about 0.485, x = 320 gives 0.
    const float sx = (fCursorX / kVirtualWidth * 2.0f - 1.0f) * fHalf * (kVirtualWidth / kVirtualHeight);
    // Screen y grows downwards, hence the flipped sign: the top edge, y = 0, gives +0.364.
    const float sy = (1.0f - fCursorY / kVirtualHeight * 2.0f) * fHalf;
    const SVec3 d = Normalised(forward + right * sx + up * sy);
    // A nearly level ray would meet the ground very far away or nowhere, and dividing by such a
    // small d.y would blow up t.
    if (d.y >= -0.01f && d.y <= 0.01f)
        return false;
    // Solves for height 0: an eye at 5000 with d.y = -0.5 gives t = 10000. A negative t means that
    // the ground lies behind the ray, as when an eye above it looks up.
    const float t = -m_vEye.y / d.y;
    if (t <= 0.0f)
        return false;
    *pOut = SVec3{m_vEye.x + d.x * t, 0.0f, m_vEye.z + d.z * t};
    return true;
}

void CLevelEditor::HandleMouse()
{
    if (!m_pMouse)
        return;
    const float x = m_pMouse->m_Cursor.m_fX, y = m_pMouse->m_Cursor.m_fY;
    const float fx = x / kVirtualWidth, fy = y / kVirtualHeight;
    // Kept before the members are overwritten; a gizmo drag works from the difference between the
    // two positions.
    const float fPreviousX = m_fLastCursorX, fPreviousY = m_fLastCursorY;
    m_fLastCursorX = x;
    m_fLastCursorY = y;
    SetPanelPointer(x, y);
    SetPanelView(m_vEye, m_vTarget, kViewFovDegrees);
    // The wheel over the main panel's columns scrolls it.
    const bool bWheelForward = m_pMouse->GetPressure(kMouseWheelForward) > 0.0f;
    const bool bWheelBack = m_pMouse->GetPressure(kMouseWheelBack) > 0.0f;
    if ((bWheelForward || bWheelBack) && m_pMainPanel && fx >= m_pMainPanel->ListLeft() &&
        fx <= m_pMainPanel->ListRight())
        m_pMainPanel->OnInput(bWheelForward ? e_PanelInputWheelForward : e_PanelInputWheelBack, true);
    const bool bLeft = m_pMouse->GetPressure(kMouseLeft) > 0.0f;
    const bool bRight = m_pMouse->GetPressure(kMouseRight) > 0.0f;
    const bool bMiddle = m_pMouse->GetPressure(kMouseMiddle) > 0.0f;
    // With the middle button held nothing below runs, so a drag or transformation in progress is
    // neither advanced nor ended.
    if (bMiddle)
        return;
    if (!bLeft && !bRight)
    {
        // m_nDragState names who owns the held button: 0 nobody, 1 the main panel, 2 the level, 3
        // the options panel. This method returns it to 0 only here, with both buttons up, so a
        // drag stays with its owner when the cursor leaves it.
        m_nDragState = 0;
        if (m_bTransforming)
            EndTransform();
        m_vAreaStart = m_vAreaEnd = SVec3{};
        if (m_pGizmo)
            m_pGizmo->ResetPick();
        return;
    }
    const bool bCtrl = KeyDown(e_ScanLeftControl) || KeyDown(e_ScanRightControl);
    const bool bShift = KeyDown(e_ScanLeftShift) || KeyDown(e_ScanRightShift);
    const bool bHeatMapsShown = m_pHeatMaps && m_pMainPanel && m_pMainPanel->GetCurrentElement() == m_pHeatMaps;
    const auto strictlyInside = [&](const CDisplayList* pPanel) {
        return pPanel && fx > pPanel->ListLeft() && fx < pPanel->ListRight() && fy > pPanel->ListTop() &&
               fy < pPanel->ListBottom();
    };
    SVec3 g;
    // The first frame of a press: the click is handled once and its owner is fixed for the frames
    // that follow.
    if (m_nDragState == 0)
    {
        if (bLeft && strictlyInside(m_pMainPanel.get()))
        {
            m_nDragState = 1;
            m_pMainPanel->OnInput(e_PanelInputLeft, true);
            return;
        }
        if (bLeft && m_bOptionsShown && strictlyInside(m_pOptionsPanel.get()))
        {
            m_nDragState = 3;
            m_pOptionsPanel->OnInput(e_PanelInputLeft, true);
            return;
        }
        // Only the horizontal range is tested, so a right click above or below the list is still
        // the panel's and does not reach the level.
        if (!bLeft && m_pMainPanel && fx > m_pMainPanel->ListLeft() && fx < m_pMainPanel->ListRight())
        {
            m_nDragState = 1;
            // A negative answer ends the click. Otherwise the entry is applied at once: to the
            // selected cells on the blocks page, or to the selected item on the assets page if
            // there is exactly one.
            if (m_pMainPanel->OnInput(e_PanelInputRight, true) < 0)
                return;
            if (m_pMainPanel->GetCurrentElement() == m_pBlocks.get())
                PaintSelection();
            else if (m_pMainPanel->GetCurrentElement() == m_pAssets.get() && m_pGizmo && m_pGizmo->GetCount() == 1)
                ApplyAssetToSelection();
            return;
        }
        // 0.8 of 640 is 512: a cursor further right than that counts as over the panel.
        if (!m_pMainPanel && x / kVirtualWidth > kPanelLeft)
        {
            m_nDragState = 1; // no panels: the panel's column still takes the click
            return;
        }
        // Set before any pick, so even a click that hits nothing counts as handled and is not
        // repeated in the next frame.
        m_nDragState = 2;
        // The gizmo's handles first: the ray from the eye through the cursor, twice the camera distance.
        if (bLeft && m_pGizmo && m_pGizmo->Pick(m_vEye, PanelPointToWorld(x, y, 2.0f * m_fDistance)))
            return;
        int32_t nColumn = 0, nRow = 0;
        if (!bLeft && m_pMainPanel && m_pAssets && m_pMainPanel->GetCurrentElement() == m_pAssets.get())
        {
            // The chosen asset goes where the cursor meets the level (a roof, a slope), inside the grid.
            if (PickCursorPoint(x, y, &g) && CellOfPoint(g, &nColumn, &nRow))
                PlaceAsset(g);
            return;
        }
        if (!CursorRay(x, y, &g))
            return; // a horizontal ray picks nothing
        if (bLeft)
        {
            // Both ends start at the click; later frames move only the end.
            m_vAreaStart = m_vAreaEnd = g;
            // An item of the selected cells under the cursor; clicks at one spot step through them.
            if (CEditorItem* pPicked = PickItem(m_vEye, PanelPointToWorld(x, y, 2.0f * m_fDistance), x, y))
            {
                if (KeyDown(e_ScanLeftAlt))
                    if (auto* pGroup = dynamic_cast<CItemsGroup*>(pPicked))
                        pGroup->CycleVariant();
                SelectItem(pPicked, !bCtrl, false);
                return;
            }
            if (!CellOfPoint(g, &nColumn, &nRow))
            {
                if (m_pGrid)
                    m_pGrid->ClearSelection();
                if (m_pBlocks)
                    m_pBlocks->SetPaintModel(0);
                ClearItemSelection();
                return;
            }
            if (bHeatMapsShown)
            {
                // The level is marked as modified only when a value changed, so a plain click on a
                // cell already at 7 does not mark it.
                if (m_pHeatMaps->PaintCell(nColumn, nRow, +1, bShift))
                    m_bModified = 1;
                return;
            }
            ClearItemSelection();
            if (m_pMainPanel && m_pBlocks && m_pBlocks->m_nIndex > 0)
                m_pMainPanel->SetCurrent(m_pBlocks->m_nIndex);
            SelectCell(nColumn, nRow, bCtrl);
        }
        else if (CellOfPoint(g, &nColumn, &nRow))
        {
            if (bHeatMapsShown)
            {
                if (m_pHeatMaps->PaintCell(nColumn, nRow, -1, bShift))
                    m_bModified = 1;
            }
            else if (m_pBlocks && m_pBlocks->GetPaintModel() != 0 && m_pGrid)
            {
                // The cell alone is painted with the chosen model (selecting it must not take its model).
                m_pGrid->Select(nColumn, nRow, false);
                PaintSelection();
            }
        }
        return;
    }
    // Held over a panel: with Shift the panel follows the pointer.
    if (m_nDragState == 1 || m_nDragState == 3)
    {
        CDisplayList* pPanel = m_nDragState == 1 ? m_pMainPanel.get() : m_pOptionsPanel.get();
        if (bLeft && bShift && pPanel)
            pPanel->OnInput(e_PanelInputLeft, false);
        return;
    }
    // Held over the level: a picked gizmo handle follows the cursor.
    if (m_nDragState == 2 && m_pGizmo && m_pGizmo->HasPick())
    {
        // Both cursor positions are projected to the same depth, one camera distance away, so
        // their difference is the motion there. A cursor at rest adds nothing.
        if (x != fPreviousX || y != fPreviousY)
            DragTransform(PanelPointToWorld(x, y, m_fDistance), PanelPointToWorld(fPreviousX, fPreviousY, m_fDistance),
                          m_vEye);
        return;
    }
    // Held over the level: the area from where the button went down to the cursor.
    if (m_nDragState != 2 || !bLeft || !m_pGrid || !CursorRay(x, y, &g))
        return;
    m_vAreaEnd = g;
    const auto clampedCell = [&](const SVec3& p, int32_t* pColumn, int32_t* pRow) {
        // Clamping lets the cursor leave the grid while the area stops at the border: on a size of
        // 4, x = -4500 floors to -1 and becomes 0, x = 5000 floors to 4 and becomes 3.
        const float fHalf = float(m_pGrid->GetSize()) * 1000.0f;
        const int32_t nMax = m_pGrid->GetSize() - 1;
        *pColumn = std::max(0, std::min(nMax, int32_t(std::floor((p.x + fHalf) / 2000.0f))));
        *pRow = std::max(0, std::min(nMax, int32_t(std::floor((p.z + fHalf) / 2000.0f))));
    };
    int32_t c0 = 0, r0 = 0, c1 = 0, r1 = 0;
    clampedCell(m_vAreaStart, &c0, &r0);
    clampedCell(m_vAreaEnd, &c1, &r1);
    // sel refers to the live selection. After a rebuild its last cell is the one under the cursor,
    // so nothing is rebuilt until the cursor enters another cell.
    const std::vector<CEditorGrid::SCell>& sel = m_pGrid->GetSelection();
    if (sel.empty() || sel.back().nColumn != c1 || sel.back().nRow != r1)
    {
        // Walking from the start cell towards the end cell, whichever side it is on, adds the
        // cursor's cell last, as the test above needs. From column 3 to 1 the order is 3, 2, 1.
        const int32_t dc = c1 >= c0 ? 1 : -1, dr = r1 >= r0 ? 1 : -1;
        bool bFirst = true;
        for (int32_t r = r0;; r += dr)
        {
            for (int32_t c = c0;; c += dc)
            {
                // The first cell replaces the old selection and the others are added to it.
                m_pGrid->Select(c, r, !bFirst);
                bFirst = false;
                if (c == c1)
                    break;
            }
            if (r == r1)
                break;
        }
    }
    // "Area Items Selection : Alt + hold click + move": the items of the selected cells' blocks standing
    // strictly inside the area.
    if (!KeyDown(e_ScanLeftAlt) || !m_pGizmo)
        return;
    // Rebuilt on every frame of the drag, since the area can take in or drop items without the
    // cursor changing cell.
    ClearItemSelection();
    const float fMinX = std::min(m_vAreaStart.x, m_vAreaEnd.x), fMaxX = std::max(m_vAreaStart.x, m_vAreaEnd.x);
    const float fMinZ = std::min(m_vAreaStart.z, m_vAreaEnd.z), fMaxZ = std::max(m_vAreaStart.z, m_vAreaEnd.z);
    for (const CEditorGrid::SCell& c : m_pGrid->GetSelection())
    {
        const CEditorBlock* pBlock = m_pGrid->GetBlock(c.nColumn, c.nRow);
        // Takes direct children only and stops at kMaxItems, so further items in the area stay
        // unselected.
        for (int32_t i = 0; i < pBlock->GetChildCount() && m_pGizmo->GetCount() < CEditorGizmo::kMaxItems; ++i)
        {
            CEditorItem* pItem = pBlock->GetChild(i);
            const SVec3 p = pItem->GetWorldPosition();
            if (p.x > fMinX && p.x < fMaxX && p.z > fMinZ && p.z < fMaxZ)
                m_pGizmo->AddItem(pItem);
        }
    }
    // The options list shows one item at most; with none or several selected its target is null.
    if (m_pOptionsList)
        m_pOptionsList->SetTarget(m_pGizmo->GetCount() == 1 ? m_pGizmo->GetItem(0) : nullptr);
}

void CLevelEditor::HandleKeys()
{
    // Ctrl splits the keys into two sets, so C or L without it does nothing here, and W focuses
    // without Ctrl and undoes with it. The names are positions on a US keyboard, while the letters
    // in the help texts fit a French one: e_ScanW is labelled Z, e_ScanA is Q, e_ScanSemicolon is
    // M.
    const bool bCtrl = KeyDown(e_ScanLeftControl) || KeyDown(e_ScanRightControl);
    if (!bCtrl)
    {
        // Only the first key of the list that was pressed acts in a frame.
        if (KeyPressed(e_ScanEscape))
        {
            if (m_pGrid)
                m_pGrid->ClearSelection();
            ClearItemSelection();
        }
        else if (KeyPressed(e_ScanLeft))
            MoveSelection(0, -1);
        else if (KeyPressed(e_ScanRight))
            MoveSelection(0, 1);
        else if (KeyPressed(e_ScanUp))
            MoveSelection(1, 0);
        else if (KeyPressed(e_ScanDown))
            MoveSelection(-1, 0);
        else if (KeyPressed(e_ScanDelete))
            DeleteSelection();
        else if (KeyPressed(e_ScanSpace))
            RotateSelection();
        else if (KeyPressed(e_ScanF))
        {
        }
        else if (KeyPressed(e_ScanM))
            m_bHelpShown = !m_bHelpShown;
        else if (KeyPressed(e_ScanF3))
            m_bDebugShown = !m_bDebugShown;
        else if (KeyPressed(e_ScanA))
        {
            // Steps through the views 0, 1, 2 and back to 0.
            m_nNavMeshDisplay = m_nNavMeshDisplay >= 2 ? 0 : m_nNavMeshDisplay + 1;
            if (m_pGrid)
                m_pGrid->SetNavigationView(m_nNavMeshDisplay);
        }
        else if (KeyPressed(e_ScanQ))
            m_bCollisionsShown = !m_bCollisionsShown;
        else if (KeyPressed(e_ScanZ) || KeyPressed(e_ScanE))
        {
            if (m_pGizmo)
            {
                m_pGizmo->SetMode(KeyPressed(e_ScanZ) ? CEditorGizmo::e_ModeTranslate : CEditorGizmo::e_ModeRotate);
                // Each press also switches between global and local space, even when the mode
                // stays the same: Z pressed twice leaves translation on and the space as it was.
                m_pGizmo->SetGlobal(!m_pGizmo->IsGlobal());
            }
        }
        else if (KeyPressed(e_ScanR))
        {
            if (m_pGizmo)
                m_pGizmo->SetMode(CEditorGizmo::e_ModeScale);
        }
        else if (KeyPressed(e_ScanH))
            m_bCameraHole = !m_bCameraHole;
        else if (KeyPressed(e_ScanW))
            FocusOnSelection();
        else if (KeyPressed(e_ScanO))
            m_bOptionsShown = !m_bOptionsShown;
        else if (KeyPressed(e_ScanK))
        {
            // On: the weather is kept in the snapshot and its cycle starts again; off: it comes back.
            m_bWeatherControl = !m_bWeatherControl;
            if (m_bWeatherControl)
            {
                // The copy must come before the reset, or the snapshot would hold the reset
                // weather.
                GetLevelEffects().CopyWeatherToRecord(m_WeatherSnapshot);
                GetLevelEffects().ResetWeather();
            }
            else
                GetLevelEffects().CopyWeatherFromRecord(m_WeatherSnapshot);
        }
        // Read on every frame without Ctrl, so releasing S ends the snapping; while Ctrl is held
        // the last state stays.
        if (m_pGizmo)
            m_pGizmo->SetGroundSnap(KeyDown(e_ScanS)); // "Snapping mode : Hold S"
        return;
    }
    if (KeyPressed(e_ScanC))
        CopySelection(false);
    else if (KeyPressed(e_ScanX))
        CopySelection(true);
    else if (KeyPressed(e_ScanL))
    {
        LogPrintf("%0.2f - Editor: Collisions keys pressed.\n", m_fClock);
        BuildCollisions();
    }
    else if (KeyPressed(e_ScanV))
        PasteClipboard(nullptr);
    else if (KeyPressed(e_ScanW))
        Undo();
    else if (KeyPressed(e_ScanO))
    {
        // Asks first because the reload drops unsaved work; any answer but OK leaves the level
        // alone.
        if (ShowMessageBox("Reload last save", "Reloading the last save will erase everything that hasn't been saved",
                           e_MessageBoxOkCancel | e_MessageBoxIconWarning) == e_AnswerOk)
            BackToSave();
    }
    else if (KeyPressed(e_ScanS))
        m_nSaveState = e_SaveRequested;
    else if (KeyPressed(e_ScanB))
        BakeNavMesh();
    else if (KeyPressed(e_ScanSemicolon))
        BakeMapImage();
}

void CLevelEditor::FocusOnSelection()
{
    // The selected items first; without items, the selected cells' centre from the current direction.
    if (m_pGizmo && m_pGizmo->GetCount() > 0)
    {
        FocusOnItems();
        return;
    }
    // The empty test also protects the division by the number of cells below.
    if (!m_pGrid || m_pGrid->GetSelection().empty())
        return;
    SVec3 sum;
    for (const CEditorGrid::SCell& c : m_pGrid->GetSelection())
        sum = sum + SVec3{float(2 * c.nColumn - m_pGrid->GetSize() + 1) * 1000.0f, 0.0f,
                          float(2 * c.nRow - m_pGrid->GetSize() + 1) * 1000.0f};
    const SVec3 centre = sum * (1.0f / float(m_pGrid->GetSelection().size()));
    // Must be taken before m_vTarget changes; the eye then keeps its viewing direction and stands
    // m_fDistance from the new centre.
    const SVec3 back = Normalised(m_vEye - m_vTarget);
    m_vTarget = centre;
    m_vEye = centre + back * m_fDistance;
}

void CLevelEditor::DrawHud(bool bActive)
{
    TraceCall("CLevelEditor::DrawHud");
    if (m_bCollisionsShown)
    {
        Text(0.3f, 0.97f, 8.0f, "Collisions Polygons : %d", m_pGrid ? m_pGrid->GetCollisionPolygonCount() : 0);
        if (m_pGrid && g_pKelvarWorld)
            m_pGrid->DrawFloorZones(*g_pKelvarWorld, m_vTarget);
    }
    if (!bActive)
    {
        // The level as it plays: the blocks, without the editor's lines.
        if (m_pGrid)
            m_pGrid->Draw(false, m_vEye, 0.0f);
        DrawHudTexts();
        return;
    }
    if (m_bTransforming)
        Text(0.3f, 0.8f, 8.0f, "Transformation Offset -> X : %.2f / Y : %.2f / Z : %.2f", double(m_vTransformOffset.x),
             double(m_vTransformOffset.y), double(m_vTransformOffset.z));
    if (m_fCollisionsBuildTime != 0.0f)
        Text(0.3f, 0.95f, 8.0f, "Collisions build time : %0.3f s", double(m_fCollisionsBuildTime));
    DrawPanels();
    const CDisplayListElement* pCurrent = m_pMainPanel ? m_pMainPanel->GetCurrentElement() : nullptr;
    const bool bAssetsShown = pCurrent && pCurrent == m_pAssets.get();
    // Without panels the blocks page counts as shown, so its help and block details still appear.
    const bool bBlocksShown = !m_pMainPanel || pCurrent == m_pBlocks.get();
    if (m_bHelpShown && bAssetsShown)
    {
        Text(0.3f, 0.035f, 8.0f, "Group Informations :");
        Text(0.3f, 0.06f, 7.0f, "More options : O");
        Text(0.3f, 0.08f, 7.0f, "Rotation / Translation Gizmos : %s", m_pGizmo && m_pGizmo->IsGlobal() ? "Global" : "Local");
        if (m_pGizmo && m_pGizmo->GetCount() == 1)
        {
            float y = 0.09f;
            m_pGizmo->GetItem(0)->DrawInfo(0.3f, &y);
        }
    }
    if (m_bHelpShown && bBlocksShown)
    {
        Text(0.3f, 0.035f, 8.0f, "Block Informations :");
        const CEditorBlock* pBlock = nullptr;
        if (m_pGrid && m_pGrid->GetSelection().size() == 1)
            pBlock = m_pGrid->GetBlock(m_pGrid->GetSelection()[0].nColumn, m_pGrid->GetSelection()[0].nRow);
        // Anything but a single selected cell, or a model number without an entry, leaves the
        // pointer null and gives the NA lines.
        const CBlockList::SModel* pModel = pBlock && m_pBlocks ? m_pBlocks->GetModel(pBlock->nModel) : nullptr;
        if (pBlock && pModel)
        {
            Text(0.3f, 0.06f, 7.0f, "Block : X = %d / Y = %d", pBlock->nColumn, pBlock->nRow);
            // nRotation counts quarter turns: 3 shows as 270.
            Text(0.3f, 0.08f, 7.0f, "Rotation : %0.0f", double(pBlock->nRotation) * 90.0);
            Text(0.3f, 0.1f, 7.0f, "Name : %s", pModel->sName.c_str());
            Text(0.3f, 0.12f, 7.0f, "Path : %s", pModel->sFile.c_str());
        }
        else
        {
            Text(0.3f, 0.06f, 7.0f, "Block : NA");
            Text(0.3f, 0.08f, 7.0f, "Rotation : NA");
            Text(0.3f, 0.1f, 7.0f, "Name : NA");
            Text(0.3f, 0.12f, 7.0f, "Path : NA");
        }
    }
    Text(0.02f, 0.01f, 8.0f, "F3 : Toggle Debug");
    if (!m_bHelpShown)
        Text(0.2f, 0.01f, 8.0f, "? : Display Help");
    else
    {
        Text(0.2f, 0.01f, 8.0f, "? : Hide Help");
        Text(0.01f, 0.035f, 8.0f, "Controls :");
        static const struct
        {
            float y;
            const char* pText;
        } kHelp[] = {
            {0.07f, "Display NavMesh (Huge navmesh may crash) : Q"},
            {0.09f, "Show Collisions : A"},
            {0.12f, "Save : Ctrl + S"},
            {0.14f, "Save Map : Ctrl + M"},
            {0.16f, "Back To Save : Ctrl + O"},
            {0.19f, "Move : Wheel clic + move"},
            {0.21f, "Zoom : Wheel up/dowm"},
            {0.23f, "Camera Rotation : Alt + Wheel clic + move"},
            {0.25f, "Focus on selection : Z"},
            {0.27f, "Reset Camera On Player : F"},
            {0.29f, "Toggle Camera Hole : H"},
            {0.32f, "Bake NavMesh : Ctrl + B"},
            {0.34f, "Create Collisions : Ctrl + L"},
            {0.37f, "Weather control : K"},
        };
        // Passed through %s, so a percent sign in a help text is never read as a format.
        for (const auto& line : kHelp)
            Text(0.01f, line.y, 7.0f, "%s", line.pText);
        static const struct
        {
            float y;
            const char* pText;
        } kBlocksHelp[] = {
            {0.40f, "Group Selection : Ctrl + click"},
            {0.42f, "Area Block Selection : Hold click + move"},
            {0.44f, "Area Items Selection : Alt + hold click + move"},
            {0.46f, "Cancel Selection : Esc"},
            {0.49f, "Undo : Ctrl + Z"},
            {0.51f, "Copy : Ctrl + C"},
            {0.53f, "Cut : Ctrl + X"},
            {0.55f, "Paste : Ctrl + V"},
            {0.58f, "Block Rotation : Space bar"},
            {0.60f, "Delete selection : Delete"},
        }, kAssetsHelp[] = {
            {0.40f, "Area Items Selection : Alt + hold click + move"},
            {0.42f, "Cancel Selection : Esc"},
            {0.45f, "Undo : Ctrl + Z"},
            {0.47f, "Copy : Ctrl + C"},
            {0.49f, "Cut : Ctrl + X"},
            {0.51f, "Paste : Ctrl + V"},
            {0.54f, "Translation mode : W"},
            {0.56f, "Rotation mode : E"},
            {0.58f, "Scale mode : R"},
            {0.60f, "Global / Local space : W / R"},
            {0.62f, "Slower Transformations : Hold Alt during transformation"},
            {0.64f, "Snapping mode : Hold S"},
        }, kHeatMapsHelp[] = {
            {0.40f, "Increase Heat : Left click"},
            {0.42f, "Decrease Heat : Right click"},
            {0.44f, "All maps changes : Shift + click"},
        };
        // Takes auto because the three tables differ in length and so in array type.
        const auto lines = [&](const auto& table) {
            for (const auto& line : table)
                Text(0.01f, line.y, 7.0f, "%s", line.pText);
        };
        if (bBlocksShown)
            lines(kBlocksHelp);
        else if (bAssetsShown)
            lines(kAssetsHelp);
        else if (m_pHeatMaps && pCurrent == m_pHeatMaps)
            lines(kHeatMapsHelp);
    }
    // Ctrl + S only raises a request in m_nSaveState; the text stays up until the state is idle
    // again.
    if (m_nSaveState != e_SaveIdle)
        Text(0.7f, 0.035f, 8.0f, "Saving...");
    DrawHudTexts();
}

void CLevelEditor::DrawHudTexts()
{
    for (const SEditorHudText& text : m_Hud)
    {
        GlyphCode glyphs[512];
        // The divided sizes give 512, the limit in glyphs and not in bytes.
        TextToGlyphs(glyphs, text.sText.c_str(), sizeof(glyphs) / sizeof(glyphs[0]));
        // The alpha byte is forced to full, so colours can be stored without one: 0xFF0000 is
        // drawn as 0xFFFF0000. A scale of 8 becomes a font size of 0.024.
        DrawTextAt(text.x, text.y, 0xFF000000u | text.nColour, glyphs, text.fScale * kHudTextSize, e_OverlayAlignLeft);
    }
}
