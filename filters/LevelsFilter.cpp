/*
 * Remaps the channels of an image through lookup tables built from four sets of levels. LevelInfo
 * holds one set and computes its curve; LevelsFilter chains a channel's set with the master set
 * into a table, and processTile reads the tables with a random dither. Field writes go through the
 * writer that the filter installs, so they cannot interleave with the preparation of a pass. The
 * single-field setters signal a change themselves, while store, reset and fromMap stay silent and
 * leave the signal to the caller. The canvas picks combine both kinds, which is why they track
 * what has already been announced.
 */
#include "LevelsFilter.h"

#include "ColourMath.h"
#include "KissRandom.h"
#include "PointKernel.h"
#include "Project.h"

namespace {

// The order matches m_levels: master, red, green, blue. The strings are also the keys of stored
// parameters, so renaming one makes existing presets read as lacking that set.
const char *const levelKeys[4] = {"RGBLevels", "RLevels", "GLevels", "BLevels"};

int levelInRange(const QVariant &v)
{
    return std::clamp(v.toInt(), 0, 255);
}

float midpointInRange(float m)
{
    // Stopping short of 1 keeps k in LevelInfo::map above zero, where it is a divisor: 0.99 gives
    // k = 0.005.
    return std::clamp(finiteOr(m, 0.0f), -0.99f, 0.99f);
}

} // namespace

void LevelInfo::setBlackIn(int v)
{
    // The signal is sent after the write has returned, and only for a real change, so a control
    // that writes back the same value ends the exchange here. The other setters work alike.
    if (replace(m_blackIn, v))
        emit valueChanged();
}

void LevelInfo::setWhiteIn(int v)
{
    if (replace(m_whiteIn, v))
        emit valueChanged();
}

void LevelInfo::setBlackOut(int v)
{
    if (replace(m_blackOut, v))
        emit valueChanged();
}

void LevelInfo::setWhiteOut(int v)
{
    if (replace(m_whiteOut, v))
        emit valueChanged();
}

void LevelInfo::setMidpoint(float v)
{
    // v == v is false only for NaN. Let through, it would differ from the stored value on every
    // call and run on into the curve.
    if (v == v && replace(m_midpoint, v))
        emit valueChanged();
}

void LevelInfo::store(int blackIn, int whiteIn, int blackOut, int whiteOut, float midpoint)
{
    // All five fields change inside one write, so a pass cannot be prepared from a mixture of old
    // and new values.
    write([&] {
        m_blackIn = blackIn;
        m_whiteIn = whiteIn;
        m_blackOut = blackOut;
        m_whiteOut = whiteOut;
        m_midpoint = midpoint;
    });
}

void LevelInfo::write(const std::function<void()> &change)
{
    if (m_writer)
        m_writer(change);
    else
        change();
}

void LevelInfo::reset()
{
    // Midpoint 0 gives k = 0.5 in map, which makes the curve a straight line from 0 to 255.
    store(0, 255, 0, 255, 0.0f);
}

void LevelInfo::fromMap(const QVariantMap &map)
{
    store(levelInRange(map.value(QStringLiteral("blackIn"))), levelInRange(map.value(QStringLiteral("whiteIn"))),
          levelInRange(map.value(QStringLiteral("blackOut"))), levelInRange(map.value(QStringLiteral("whiteOut"))),
          midpointInRange(map.value(QStringLiteral("midpoint")).toFloat()));
}

QVariantMap LevelInfo::toMap() const
{
    return QVariantMap{{QStringLiteral("blackIn"), m_blackIn},
                       {QStringLiteral("whiteIn"), m_whiteIn},
                       {QStringLiteral("blackOut"), m_blackOut},
                       {QStringLiteral("whiteOut"), m_whiteOut},
                       {QStringLiteral("midpoint"), m_midpoint}};
}

int LevelInfo::map(int v) const
{
    // The end levels are bytes like every other result, whatever a setter
    // was given.
    if (v <= m_blackIn)
        return std::clamp(m_blackOut, 0, 255);
    // Black is tested first, so with crossed points (blackIn at or above whiteIn) the levels up to
    // blackIn go to black and the rest to white. Whatever gets past both tests lies strictly
    // between the points, so the division below has a positive divisor.
    if (v >= m_whiteIn)
        return std::clamp(m_whiteOut, 0, 255);
    const float x = float(v - m_blackIn) / float(m_whiteIn - m_blackIn);
    // k is the share that an input halfway between the points comes out as. A midpoint of 0.5
    // gives k = 0.25, and x = 0.5 then yields 0.5 / (1 + 2 * 0.5) = 0.25; positive midpoints
    // darken, negative ones lighten.
    const float k = 1.0f - (m_midpoint + 1.0f) * 0.5f;
    const double y = double(x) / (1.0 + (1.0 / double(k) - 2.0) * (1.0 - double(x)));
    // The difference may be negative, which inverts the channel: blackOut 255, whiteOut 0 and y =
    // 0.25 give 191.25, cut to 191.
    const float out = float(y) * float(m_whiteOut - m_blackOut) + float(m_blackOut);
    // Written as a negation so that NaN also ends here and is not converted to an int.
    if (!(out > 0.0f))
        return 0;
    return out > 255.0f ? 255 : int(out);
}

float LevelInfo::midpointFor(int c, int l)
{
    const float x = float(c) * 0.003921569f;
    const float y = float(l) * 0.003921569f;
    // The curve of map solved for k, with x going in and y coming out. For c = 128 and l = 64 the
    // divisor is about 4.008, so k is about 0.25 and the midpoint about 0.5.
    float k = 1.0f / ((x / y - 1.0f) / (1.0f - x) + 2.0f);
    // When c and l are both 0 the quotient is 0/0. Taking k as 1 leads to the lower end, -0.9.
    if (!(k == k))
        k = 1.0f;
    k = std::max(std::min(k, 1.0f), 0.0f);
    return std::clamp(2.0f * (1.0f - k) - 1.0f, -0.9f, 0.9f);
}

LevelsFilter::LevelsFilter()
    : PointFilter(tr("Levels"))
{
    for (LevelInfo *&levels : m_levels) {
        // The filter is the QObject parent, so the sets are deleted along with it.
        levels = new LevelInfo(this);
        levels->setWriter([this](const std::function<void()> &change) { writeParameters(change); });
        connect(levels, &LevelInfo::valueChanged, this, &LevelsFilter::levelsChanged);
        connect(levels, &LevelInfo::valueChanged, this, &Filter::parameterChanged);
    }
}

void LevelsFilter::setMouseMode(MouseMode mode)
{
    if (mode == m_mouseMode)
        return;
    // Only the mode signal follows: the mode decides what a click does and has no part in the
    // tables.
    m_mouseMode = mode;
    emit mouseModeChanged();
}

QString LevelsFilter::controls()
{
    return QStringLiteral("FilterDialogs/LevelsControls.qml");
}

int LevelsFilter::cursorIndex()
{
    return m_mouseMode != None ? 23 : 1;
}

bool LevelsFilter::resetForPointPick()
{
    bool changed = false;
    auto store = [&changed](LevelInfo *l, int blackIn, int whiteIn, int blackOut, int whiteOut, float midpoint) {
        // Compared before the store below overwrites the old values.
        changed = changed || l->blackIn() != blackIn || l->whiteIn() != whiteIn || l->blackOut() != blackOut
            || l->whiteOut() != whiteOut || l->midpoint() != midpoint;
        l->store(blackIn, whiteIn, blackOut, whiteOut, midpoint);
    };
    store(rgbLevels(), 0, 255, 0, 255, 0.0f);
    // The channels keep their input points, so a black pick does not undo an earlier white pick.
    // With neutral outputs, midpoints and master set, the picked input point alone decides which
    // colour becomes the end level.
    for (int c = 1; c < 4; ++c)
        store(m_levels[c], m_levels[c]->blackIn(), m_levels[c]->whiteIn(), 0, 255, 0.0f);
    return changed;
}

// The resets are stored without signals; when the pick itself then changes
// nothing, the preview still has to hear of them.
void LevelsFilter::pickDone(bool unsignalledChange)
{
    if (unsignalledChange) {
        emit levelsChanged();
        emit parameterChanged();
    }
    // The value carries no meaning; flipping it makes the property differ after each pick, so
    // bindings to it are evaluated again.
    m_updateUI = !m_updateUI;
    emit updateUIChanged();
}

void LevelsFilter::pickBlackPoint(const QColor &colour)
{
    const bool reset = resetForPointPick();
    const int before[3] = {redLevels()->blackIn(), greenLevels()->blackIn(), blueLevels()->blackIn()};
    redLevels()->setBlackIn(colour.red());
    greenLevels()->setBlackIn(colour.green());
    blueLevels()->setBlackIn(colour.blue());
    // If a channel moved, its setter has already signalled and the silent reset is covered by
    // that. Picking the same colour twice after changing the master midpoint moves no channel, so
    // pickDone has to send the signals.
    const bool picked = before[0] != colour.red() || before[1] != colour.green() || before[2] != colour.blue();
    pickDone(reset && !picked);
}

void LevelsFilter::pickWhitePoint(const QColor &colour)
{
    const bool reset = resetForPointPick();
    const int before[3] = {redLevels()->whiteIn(), greenLevels()->whiteIn(), blueLevels()->whiteIn()};
    redLevels()->setWhiteIn(colour.red());
    greenLevels()->setWhiteIn(colour.green());
    blueLevels()->setWhiteIn(colour.blue());
    const bool picked = before[0] != colour.red() || before[1] != colour.green() || before[2] != colour.blue();
    pickDone(reset && !picked);
}

void LevelsFilter::pickGreyPoint(const QColor &colour)
{
    const int luma = lumaOf(unsigned(colour.rgba()));
    // Each channel is bent towards the luma of the picked colour, which brings the three together
    // into a grey. Nothing is reset, and the setters signal for themselves.
    redLevels()->setMidpoint(LevelInfo::midpointFor(colour.red(), luma));
    greenLevels()->setMidpoint(LevelInfo::midpointFor(colour.green(), luma));
    blueLevels()->setMidpoint(LevelInfo::midpointFor(colour.blue(), luma));
    pickDone(false);
}

void LevelsFilter::mousePress(ImageCanvas *, Project *project, const float pos[2], float)
{
    if (m_mouseMode == None || !project)
        return;
    const QColor colour = project->compositeColourAt(pos);
    switch (m_mouseMode) {
    case SetBlackPoint:
        pickBlackPoint(colour);
        break;
    case SetWhitePoint:
        pickWhitePoint(colour);
        break;
    case SetMidpoint:
        pickGreyPoint(colour);
        break;
    case None:
        break;
    }
}

QVariant LevelsFilter::parameters()
{
    QVariantMap map;
    map.insert(QStringLiteral("Base"), Filter::parameters());
    for (int c = 0; c < 4; ++c)
        map.insert(QString::fromLatin1(levelKeys[c]), m_levels[c]->toMap());
    return map;
}

// Like the curves: an absent set of levels reads as all zeros, but a value
// that names no set at all (another filter's preset, an empty file) leaves
// the levels alone.
void LevelsFilter::setParameters(const QVariant &value)
{
    const QVariantMap map = value.toMap();
    const auto base = map.constFind(QStringLiteral("Base"));
    if (base != map.constEnd())
        Filter::setParameters(base.value());
    bool anyLevels = false;
    for (const char *key : levelKeys)
        anyLevels = anyLevels || map.contains(QString::fromLatin1(key));
    if (!anyLevels)
        return;
    for (int c = 0; c < 4; ++c)
        m_levels[c]->fromMap(map.value(QString::fromLatin1(levelKeys[c])).toMap());
    // fromMap is silent, so the load is announced once, after the last set is in place.
    emit levelsChanged();
    emit parameterChanged();
}

void LevelsFilter::initForTarget(Project *, ImageSurfaceBase *)
{
    for (LevelInfo *levels : m_levels)
        levels->reset();
    m_mouseMode = None;
}

std::shared_ptr<LevelsTables> LevelsFilter::buildTables() const
{
    auto tables = std::make_shared<LevelsTables>();
    const LevelInfo *rgb = rgbLevels();
    for (int i = 0; i < 256; ++i) {
        // The channel's set comes first and the master set works on its result: a red blackOut of
        // 50 becomes 0 again under a master blackIn of 50. map returns 0..255, so the cast loses
        // nothing.
        for (int c = 0; c < 3; ++c)
            tables->tables[c][i] = (unsigned char)rgb->map(m_levels[c + 1]->map(i));
        tables->tables[3][i] = (unsigned char)i;
    }
    return tables;
}

FilterPassTablesPtr LevelsFilter::setupPass(int)
{
    // A snapshot: later edits of the levels do not reach tiles that already hold these tables.
    return buildTables();
}

namespace {

// A level between table entries v and v + 1, r of the way to the second;
// written as one entry plus a share of the difference, so that equal
// neighbours give that entry exactly.
inline unsigned int ditheredLevel(const std::array<unsigned char, 256> &t, unsigned int v, float r)
{
    const int a = t[v];
    // The last entry is its own neighbour, which keeps the index inside the table. Entries 100 and
    // 104 with r = 0.3 give 101.2, cut to 101.
    const int b = t[v < 255 ? v + 1 : 255];
    return unsigned(std::clamp(int(float(a) + r * float(b - a)), 0, 255));
}

} // namespace

void LevelsFilter::processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job)
{
    // Keeps tables built here alive for as long as the references below use them.
    std::shared_ptr<const LevelsTables> own;
    const LevelsTables *tables = job->tablesAs<LevelsTables>();
    if (!tables) {
        own = buildTables();
        tables = own.get();
    }
    const auto &t = tables->tables;
    KissRandom random;
    // Seeding from the tile's corner gives a tile the same noise on every run, whichever thread
    // takes it.
    random.seedTile(job->tile.x0, job->tile.y0);
    mapTilePixels(dst, src, job, [&t, &random](unsigned int p) {
        // Drawn into named values first, because the operands of | have no fixed order of
        // evaluation and the channels could otherwise swap their random numbers.
        const float rr = random.fraction();
        const float rg = random.fraction();
        const float rb = random.fraction();
        const float ra = random.fraction();
        return ditheredLevel(t[3], p >> 24, ra) << 24 | ditheredLevel(t[0], (p >> 16) & 0xff, rr) << 16
            | ditheredLevel(t[1], (p >> 8) & 0xff, rg) << 8 | ditheredLevel(t[2], p & 0xff, rb);
    });
}
