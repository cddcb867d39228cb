// The spring chain's sub-step kernel (SpringChain.cpp), included once per instruction set inside its own
// namespace, with SPRING_KERNEL_ISA set to the set the enclosing code is compiled for:
//   0  SSE2, the baseline of every x86-64 processor (plain arrays elsewhere)
//   1  SSSE3 to AVX2 with fused multiply-adds
//   2  AVX-512 (F and VL): comparisons into mask registers and masked arithmetic
// No include guard: each inclusion makes a separate copy. The includes it needs come before it.
//
// [SECTION] Four-float lanes
// [SECTION] Node checks
// [SECTION] Diagonals
// [SECTION] Entry points

// ---- [SECTION] Four-float lanes -----------------------------------------------------------------------

#if defined(__SSE2__)
struct F4
{
    __m128 v;
    static F4 Load(const float* p) { return {_mm_loadu_ps(p)}; }
    static F4 Set1(float f) { return {_mm_set1_ps(f)}; }
    // Lanes 0 to 3.
    static F4 Set(float a, float b, float c, float d) { return {_mm_setr_ps(a, b, c, d)}; }
    void Store(float* p) const { _mm_storeu_ps(p, v); }
    F4 operator+(F4 o) const { return {_mm_add_ps(v, o.v)}; }
    F4 operator-(F4 o) const { return {_mm_sub_ps(v, o.v)}; }
    F4 operator*(F4 o) const { return {_mm_mul_ps(v, o.v)}; }
};
#if SPRING_KERNEL_ISA >= 1
inline F4 MulAdd(F4 a, F4 b, F4 c) { return {_mm_fmadd_ps(a.v, b.v, c.v)}; }    // a b + c
inline F4 NegMulAdd(F4 a, F4 b, F4 c) { return {_mm_fnmadd_ps(a.v, b.v, c.v)}; } // c - a b
inline F4 MulSub(F4 a, F4 b, F4 c) { return {_mm_fmsub_ps(a.v, b.v, c.v)}; }    // a b - c
// Lanes 1-3 move down one and lane 3 takes lane 0 of n.
inline F4 ShiftDownIn(F4 a, F4 n)
{
    return {_mm_castsi128_ps(_mm_alignr_epi8(_mm_castps_si128(n.v), _mm_castps_si128(a.v), 4))};
}
#else
inline F4 MulAdd(F4 a, F4 b, F4 c) { return a * b + c; }
inline F4 NegMulAdd(F4 a, F4 b, F4 c) { return c - a * b; }
inline F4 MulSub(F4 a, F4 b, F4 c) { return a * b - c; }
inline F4 ShiftDownIn(F4 a, F4 n)
{
    const __m128 t = _mm_move_ss(a.v, n.v); // n0 a1 a2 a3
    return {_mm_shuffle_ps(t, t, _MM_SHUFFLE(0, 3, 2, 1))};
}
#endif
// The lower of a and b; b where a is not a number.
inline F4 Min(F4 a, F4 b) { return {_mm_min_ps(a.v, b.v)}; }
inline F4 Abs(F4 a) { return {_mm_andnot_ps(_mm_set1_ps(-0.0f), a.v)}; }
template <int K>
inline float Lane(F4 a)
{
    if constexpr (K == 0)
        return _mm_cvtss_f32(a.v);
    else
        return _mm_cvtss_f32(_mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(K, K, K, K)));
}

#if SPRING_KERNEL_ISA >= 2
// *p = lane K of a, written from the vector: the memory of the other lanes (the K floats before p and those
// after it) is not touched, but must lie within the same array.
template <int K>
inline void StoreLane(float* p, F4 a)
{
    _mm_mask_storeu_ps(p - K, __mmask8(1u << K), a.v);
}
#else
template <int K>
inline void StoreLane(float* p, F4 a)
{
    *p = Lane<K>(a);
}
#endif

#if SPRING_KERNEL_ISA >= 2
// Lanes where a comparison holds.
struct M4
{
    __mmask8 k;
};
inline M4 NotLess(F4 a, F4 b) { return {_mm_cmp_ps_mask(a.v, b.v, _CMP_NLT_UQ)}; }
inline M4 NotLessEqual(F4 a, F4 b) { return {_mm_cmp_ps_mask(a.v, b.v, _CMP_NLE_UQ)}; }
// m ? a : b.
inline F4 Select(M4 m, F4 a, F4 b) { return {_mm_mask_blend_ps(m.k, b.v, a.v)}; }
// m ? a b : other.
inline F4 MulWhere(M4 m, F4 a, F4 b, F4 other) { return {_mm_mask_mul_ps(other.v, m.k, a.v, b.v)}; }
// m ? a b : a, and m ? a b - c : a.
inline F4 MulWhereElseA(M4 m, F4 a, F4 b) { return {_mm_mask_mul_ps(a.v, m.k, a.v, b.v)}; }
inline F4 MulSubWhereElseA(M4 m, F4 a, F4 b, F4 c) { return {_mm_mask_fmsub_ps(a.v, m.k, b.v, c.v)}; }
// m ? a b + c : c, and m ? c - a b : c.
inline F4 MulAddWhere(M4 m, F4 a, F4 b, F4 c) { return {_mm_mask3_fmadd_ps(a.v, b.v, c.v, m.k)}; }
inline F4 NegMulAddWhere(M4 m, F4 a, F4 b, F4 c) { return {_mm_mask3_fnmadd_ps(a.v, b.v, c.v, m.k)}; }
// 1 / sqrt(a) to 14 bits; a subnormal a gives a finite estimate.
inline F4 RSqrtEstimate(F4 a) { return {_mm_rsqrt14_ps(a.v)}; }
#else
// Lanes where a comparison holds: all bits set there, else 0.
struct M4
{
    __m128 v;
};
inline M4 NotLess(F4 a, F4 b) { return {_mm_cmpnlt_ps(a.v, b.v)}; }
inline M4 NotLessEqual(F4 a, F4 b) { return {_mm_cmpnle_ps(a.v, b.v)}; }
#if SPRING_KERNEL_ISA >= 1
inline F4 Select(M4 m, F4 a, F4 b) { return {_mm_blendv_ps(b.v, a.v, m.v)}; }
#else
inline F4 Select(M4 m, F4 a, F4 b) { return {_mm_or_ps(_mm_and_ps(m.v, a.v), _mm_andnot_ps(m.v, b.v))}; }
#endif
inline F4 MulWhere(M4 m, F4 a, F4 b, F4 other) { return Select(m, a * b, other); }
inline F4 MulWhereElseA(M4 m, F4 a, F4 b) { return Select(m, a * b, a); }
inline F4 MulSubWhereElseA(M4 m, F4 a, F4 b, F4 c) { return Select(m, MulSub(a, b, c), a); }
inline F4 MulAddWhere(M4 m, F4 a, F4 b, F4 c) { return Select(m, MulAdd(a, b, c), c); }
// 1 / sqrt(a) to 12 bits; a subnormal a gives infinity.
inline F4 RSqrtEstimate(F4 a) { return {_mm_rsqrt_ps(a.v)}; }
#endif

#else // no SSE: plain arrays, lane by lane

struct F4
{
    float v[4];
    static F4 Load(const float* p) { return {{p[0], p[1], p[2], p[3]}}; }
    static F4 Set1(float f) { return {{f, f, f, f}}; }
    static F4 Set(float a, float b, float c, float d) { return {{a, b, c, d}}; }
    void Store(float* p) const { std::copy(v, v + 4, p); }
    template <class Op>
    F4 Map(F4 o, Op op) const
    {
        return {{op(v[0], o.v[0]), op(v[1], o.v[1]), op(v[2], o.v[2]), op(v[3], o.v[3])}};
    }
    F4 operator+(F4 o) const { return Map(o, [](float a, float b) { return a + b; }); }
    F4 operator-(F4 o) const { return Map(o, [](float a, float b) { return a - b; }); }
    F4 operator*(F4 o) const { return Map(o, [](float a, float b) { return a * b; }); }
};
inline F4 MulAdd(F4 a, F4 b, F4 c) { return a * b + c; }
inline F4 NegMulAdd(F4 a, F4 b, F4 c) { return c - a * b; }
inline F4 MulSub(F4 a, F4 b, F4 c) { return a * b - c; }
inline F4 ShiftDownIn(F4 a, F4 n) { return {{a.v[1], a.v[2], a.v[3], n.v[0]}}; }
inline F4 Min(F4 a, F4 b) { return a.Map(b, [](float x, float y) { return x < y ? x : y; }); }
inline F4 Abs(F4 a) { return a.Map(a, [](float x, float) { return std::fabs(x); }); }
template <int K>
inline float Lane(F4 a)
{
    return a.v[K];
}
template <int K>
inline void StoreLane(float* p, F4 a)
{
    *p = a.v[K];
}
struct M4
{
    bool b[4];
};
inline M4 NotLess(F4 a, F4 b) { return {{!(a.v[0] < b.v[0]), !(a.v[1] < b.v[1]), !(a.v[2] < b.v[2]), !(a.v[3] < b.v[3])}}; }
inline M4 NotLessEqual(F4 a, F4 b)
{
    return {{!(a.v[0] <= b.v[0]), !(a.v[1] <= b.v[1]), !(a.v[2] <= b.v[2]), !(a.v[3] <= b.v[3])}};
}
inline F4 Select(M4 m, F4 a, F4 b) { return {{m.b[0] ? a.v[0] : b.v[0], m.b[1] ? a.v[1] : b.v[1], m.b[2] ? a.v[2] : b.v[2], m.b[3] ? a.v[3] : b.v[3]}}; }
inline F4 MulWhere(M4 m, F4 a, F4 b, F4 other) { return Select(m, a * b, other); }
inline F4 MulWhereElseA(M4 m, F4 a, F4 b) { return Select(m, a * b, a); }
inline F4 MulSubWhereElseA(M4 m, F4 a, F4 b, F4 c) { return Select(m, MulSub(a, b, c), a); }
inline F4 MulAddWhere(M4 m, F4 a, F4 b, F4 c) { return Select(m, MulAdd(a, b, c), c); }
inline F4 RSqrtEstimate(F4 a) { return a.Map(a, [](float x, float) { return 1.0f / std::sqrt(x); }); }
#endif

// ---- [SECTION] Node checks ---------------------------------------------------------------------------

// Whether every node has node 0's four tuning pointers (*pShared), and whether a node has a stored velocity,
// bits set in any of its three floats (*pVelocity).
inline void CheckNodesAny(const SSpringNode* pNodes, int32_t n, bool* pShared, bool* pVelocity)
{
    static_assert(offsetof(SSpringNode, m_pStiffness) == offsetof(SSpringNode, m_pGravity) + 8 &&
                          offsetof(SSpringNode, m_pFollowXZ) == offsetof(SSpringNode, m_pGravity) + 16 &&
                          offsetof(SSpringNode, m_pFollowY) == offsetof(SSpringNode, m_pGravity) + 24 &&
                          offsetof(SSpringNode, m_vVelocity) == offsetof(SSpringNode, m_vPosition) + 12,
                  "the tuning pointers lie together and the velocity follows the position");
#if SPRING_KERNEL_ISA >= 1
    // The four pointers in one 32-byte load; the position's z with the velocity in sixteen bytes.
    const __m256i vTuning = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&pNodes[0].m_pGravity));
    __m256i vDiff = _mm256_setzero_si256();
    __m128i vBits = _mm_setzero_si128();
    for (int32_t i = 0; i < n; ++i)
    {
        const SSpringNode& node = pNodes[i];
        vDiff = _mm256_or_si256(vDiff, _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(&node.m_pGravity)),
                                                        vTuning));
        vBits = _mm_or_si128(vBits, _mm_loadu_si128(reinterpret_cast<const __m128i*>(&node.m_vPosition.z)));
    }
    *pShared = _mm256_testz_si256(vDiff, vDiff) != 0;
    *pVelocity = (_mm_movemask_epi8(_mm_cmpeq_epi32(vBits, _mm_setzero_si128())) & 0xFFF0) != 0xFFF0;
#elif defined(__SSE2__)
    // Sixteen bytes at a time: two pointers, or the position's z with the velocity.
    auto bytes = [](const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); };
    const __m128i vTuning0 = bytes(&pNodes[0].m_pGravity), vTuning1 = bytes(&pNodes[0].m_pFollowXZ);
    __m128i vSame = _mm_set1_epi32(-1), vBits = _mm_setzero_si128();
    for (int32_t i = 0; i < n; ++i)
    {
        const SSpringNode& node = pNodes[i];
        vSame = _mm_and_si128(vSame, _mm_and_si128(_mm_cmpeq_epi32(bytes(&node.m_pGravity), vTuning0),
                                                   _mm_cmpeq_epi32(bytes(&node.m_pFollowXZ), vTuning1)));
        vBits = _mm_or_si128(vBits, bytes(&node.m_vPosition.z));
    }
    *pShared = _mm_movemask_epi8(vSame) == 0xFFFF;
    *pVelocity = (_mm_movemask_epi8(_mm_cmpeq_epi32(vBits, _mm_setzero_si128())) & 0xFFF0) != 0xFFF0;
#else
    bool bShared = true, bVelocity = false;
    for (int32_t i = 0; i < n; ++i)
    {
        const SSpringNode& node = pNodes[i];
        bShared &= (node.m_pGravity == pNodes[0].m_pGravity) & (node.m_pStiffness == pNodes[0].m_pStiffness) &
                   (node.m_pFollowXZ == pNodes[0].m_pFollowXZ) & (node.m_pFollowY == pNodes[0].m_pFollowY);
        uint32_t aBits[3];
        std::memcpy(aBits, &node.m_vVelocity, sizeof(aBits));
        bVelocity |= (aBits[0] | aBits[1] | aBits[2]) != 0;
    }
    *pShared = bShared;
    *pVelocity = bVelocity;
#endif
}

// ---- [SECTION] Diagonals ------------------------------------------------------------------------------
//
// Lane 3 - k runs sub-step k: at diagonal d it works on node d - 3k (see SpringChain.cpp for the layout of
// the working arrays and the order of the work).

// bLoad: the batch reads the nodes as it goes (a.pLoader).
template <int K, bool bShared, bool bColliders, bool bLoad = false>
__attribute__((always_inline)) inline void RunDiagonals(const SDiagonalArgs& a)
{
    constexpr int kOutLane = 4 - K; // the batch's last sub-step
    const int32_t n = a.n;
    const float* const aH = a.aH;
    const float* const pPositions = a.pPositions;
    const float* const pBoneX = a.pBoneX;
    const float* const pBoneY = a.pBoneY;
    const float* const pBoneZ = a.pBoneZ;
    const float* const pLength = a.pLength;
    const float* const pStiffness = a.pStiffness;
    const float* const pGravity = a.pGravity;
    const ptrdiff_t nRow = a.nRow;
    const float* const pVelocity = a.pVelocity;
    float* const pOut = a.pOut;
    const ptrdiff_t nOutStride = a.nOutStride;
    SSpringColliderSet* const pColliders = a.pColliders;

    const F4 vH2 = F4::Set(aH[3] * aH[3], aH[2] * aH[2], aH[1] * aH[1], aH[0] * aH[0]);
    const F4 vZero = F4::Set1(0.0f), vOne = F4::Set1(1.0f), vOneHalf = F4::Set1(1.5f), vHalf = F4::Set1(0.5f);
    // Per lane, with every node sharing its tuning: the pull (stiffness h^2), what the node keeps of its place
    // (1 - pull) and the fall (gravity h^2).
    const F4 vSharedPull = F4::Set1(a.fSharedStiffness) * vH2, vSharedKeep = vOne - vSharedPull;
    const F4 vSharedFall = F4::Set1(a.fSharedGravity) * vH2;
    // Per lane: the previous node's result (P1) and the one before it (P2), the previous node's move from P2
    // before its constraint (D1), its scale (S1), D1's squared length (C1) and the previous node's squared
    // distance limit (L1).
    // A copy in locals: the stores into the working arrays cannot change it.
    SSharedNodeLoader loader{};
    if constexpr (bLoad)
    {
        loader = *a.pLoader;
        loader.LoadFirst();
    }
    // With bLoad the first sub-step reads the nodes' places itself, followed as the loader follows them
    // (16 bytes from each coordinate stay within the node, see SpringChain.cpp).
    const SSpringNode* const pNodes = a.pNodes;
    const F4 vFollowX = F4::Set1(loader.fX), vFollowY = F4::Set1(loader.fY), vFollowZ = F4::Set1(loader.fZ);
    // Coordinate nCoordinate (0 to 2) of node i's place in lane 0.
    auto place = [&](int32_t i, int nCoordinate, F4 vFollow) __attribute__((always_inline))
    {
        if constexpr (bLoad)
            return F4::Load(&pNodes[std::min(i, n - 1)].m_vPosition.x + nCoordinate) + vFollow;
        else
            return F4::Load(pPositions + 4 * ptrdiff_t(i) + nCoordinate);
    };
    const F4 vStartX = F4::Set1(Lane<0>(place(0, 0, vFollowX)));
    const F4 vStartY = F4::Set1(Lane<0>(place(0, 1, vFollowY)));
    const F4 vStartZ = F4::Set1(Lane<0>(place(0, 2, vFollowZ)));
    F4 p1X = vStartX, p1Y = vStartY, p1Z = vStartZ, p2X = vStartX, p2Y = vStartY, p2Z = vStartZ;
    F4 d1X = vZero, d1Y = vZero, d1Z = vZero, s1 = vOne, c1 = vZero, l1 = vZero;
    // The results of the last three diagonals, for the lanes' own places: diagonal d keeps its result in slot
    // d % 3, where diagonal d + 3 reads it. Before any result they hold node 0's place.
    F4 aRingX[3] = {vStartX, vStartX, vStartX}, aRingY[3] = {vStartY, vStartY, vStartY};
    F4 aRingZ[3] = {vStartZ, vStartZ, vStartZ};

    auto diagonal = [&](int32_t c, auto slot) __attribute__((always_inline))
    {
        constexpr int r = decltype(slot)::value; // diagonal d = 3 c + r
        const int32_t d = 3 * c + r;
        // The nodes d - 9, d - 6, d - 3 and d side by side in lanes 0 to 3.
        const ptrdiff_t nLanes = r * nRow + c;
        const F4 bX = F4::Load(pBoneX + nLanes), bY = F4::Load(pBoneY + nLanes), bZ = F4::Load(pBoneZ + nLanes);
        const F4 signedLength = F4::Load(pLength + nLanes);
        const M4 mFree = NotLess(signedLength, vZero); // not pinned to its bone
        F4 pull = vSharedPull, keep = vSharedKeep, fall = vSharedFall;
        if constexpr (!bShared)
        {
            pull = F4::Load(pStiffness + nLanes) * vH2;
            keep = vOne - pull;
            fall = F4::Load(pGravity + nLanes) * vH2;
        }
        // The node's place before this sub-step: the previous sub-step's result, one lane up; node d's own
        // place comes in at lane 3.
        const F4 ownX = ShiftDownIn(aRingX[r], place(d, 0, vFollowX));
        const F4 ownY = ShiftDownIn(aRingY[r], place(d, 1, vFollowY));
        const F4 ownZ = ShiftDownIn(aRingZ[r], place(d, 2, vFollowZ));
        // The candidate: own place x keep + bone x pull - fall on y, or the bone itself for a pinned node.
        F4 tX = MulWhereElseA(mFree, bX, pull), tY = MulSubWhereElseA(mFree, bY, pull, fall);
        F4 tZ = MulWhereElseA(mFree, bZ, pull);
        if (!bShared && pVelocity && d < n) // 0 for pinned nodes; a stored velocity makes the tuning read per node
        {
            const float* v = pVelocity + 3 * d;
            tX = tX + F4::Set(0.0f, 0.0f, 0.0f, v[0] * aH[0]);
            tY = tY + F4::Set(0.0f, 0.0f, 0.0f, v[1] * aH[0]);
            tZ = tZ + F4::Set(0.0f, 0.0f, 0.0f, v[2] * aH[0]);
        }
        F4 candX = MulAddWhere(mFree, ownX, keep, tX), candY = MulAddWhere(mFree, ownY, keep, tY);
        F4 candZ = MulAddWhere(mFree, ownZ, keep, tZ);
        if constexpr (bColliders)
        {
            float aOwn[3][4], aCand[3][4];
            ownX.Store(aOwn[0]), ownY.Store(aOwn[1]), ownZ.Store(aOwn[2]);
            candX.Store(aCand[0]), candY.Store(aCand[1]), candZ.Store(aCand[2]);
            for (int k = 0; k < K; ++k)
            {
                const int32_t i = d - 3 * k;
                const int l = 3 - k;
                if (i < 0 || i >= n || !(a.pNodes[i].m_fRadius > 0.0f))
                    continue;
                const SVec3 v = pColliders->Resolve(SVec3(aOwn[0][l], aOwn[1][l], aOwn[2][l]),
                                                      SVec3(aCand[0][l], aCand[1][l], aCand[2][l]),
                                                      a.pNodes[i].m_fRadius + kColliderMargin);
                aCand[0][l] = v.x, aCand[1][l] = v.y, aCand[2][l] = v.z;
            }
            candX = F4::Load(aCand[0]), candY = F4::Load(aCand[1]), candZ = F4::Load(aCand[2]);
        }
        // The constraint. The squared distance from P1 = P2 + S1 D1 is |q|^2 - 2 S1 (q . D1) + S1^2 |D1|^2 with
        // q = candidate - P2, and S1^2 |D1|^2 = |P1 - P2|^2 is the smaller of the previous node's limit and
        // its own squared distance: all but the last multiply-add is known before S1.
        const F4 qX = candX - p2X, qY = candY - p2Y, qZ = candZ - p2Z;
        const F4 qq = MulAdd(qZ, qZ, MulAdd(qY, qY, qX * qX));
        const F4 qd = MulAdd(qZ, d1Z, MulAdd(qY, d1Y, qX * d1X));
        const F4 d2 = NegMulAdd(qd + qd, s1, qq + Min(l1, c1));
        const F4 L = Abs(signedLength);
        const F4 L2 = signedLength * signedLength;
        const M4 beyond = NotLessEqual(d2, L2);
        // The scale min(1, L / sqrt(d2)): from the estimate z, L z (3 - d2 z^2) / 2, one multiply and one
        // multiply-add after z; exactly 1 where the candidate is within reach.
        const F4 z = RSqrtEstimate(d2);
        const F4 halfLd2 = (L * vHalf) * d2;
#if SPRING_KERNEL_ISA >= 2
        const F4 s = NegMulAddWhere(beyond, halfLd2 * z, z * z, MulWhere(beyond, L * vOneHalf, z, vOne));
#else
        // A distance of 0 or below (rounding), or a subnormal one, gives no number here, and Min then gives 1.
        const F4 s = Min(NegMulAdd(halfLd2 * z, z * z, (L * vOneHalf) * z), vOne);
#endif
        // P1 + (candidate - P1) s, taken as candidate + (candidate - P1) (s - 1) so that a lane within reach
        // keeps its candidate in the same operation.
        const F4 dX = candX - p1X, dY = candY - p1Y, dZ = candZ - p1Z;
        const F4 sLess1 = s - vOne;
        const F4 outX = MulAddWhere(beyond, dX, sLess1, candX);
        const F4 outY = MulAddWhere(beyond, dY, sLess1, candY);
        const F4 outZ = MulAddWhere(beyond, dZ, sLess1, candZ);
        // Node 0 and the records before it have no limit: their scale is 1 and they keep their candidates, so
        // the expansion measures node 1 exactly from node 0's result.
        p2X = p1X, p2Y = p1Y, p2Z = p1Z;
        d1X = dX, d1Y = dY, d1Z = dZ;
        c1 = d2;
        l1 = L2;
        s1 = s;
        p1X = outX, p1Y = outY, p1Z = outZ;
        aRingX[r] = outX, aRingY[r] = outY, aRingZ[r] = outZ;
        // The batch's last sub-step has finished node d - 3 (K - 1).
        const int32_t j = d - 3 * (K - 1);
        if (uint32_t(j) < uint32_t(n))
        {
            float* const pNodeOut = pOut + j * nOutStride;
            StoreLane<kOutLane>(pNodeOut, outX);
            StoreLane<kOutLane>(pNodeOut + 1, outY);
            StoreLane<kOutLane>(pNodeOut + 2, outZ);
        }
    };
    const int32_t nDiagonals = n + 3 * (K - 1);
    // Three diagonals at a time, so that each reads and writes a fixed ring slot.
    for (int32_t c = 0; 3 * c < nDiagonals; ++c)
    {
        if constexpr (bLoad)
            loader.LoadColumn(c + SSharedNodeLoader::kAhead / 3);
        diagonal(c, std::integral_constant<int, 0>());
        diagonal(c, std::integral_constant<int, 1>());
        diagonal(c, std::integral_constant<int, 2>());
    }
}

// A batch of nBatch sub-steps (1 to 4).
__attribute__((always_inline)) inline void RunBatchAny(int nBatch, const SDiagonalArgs& a)
{
    if (a.pColliders)
    {
        switch (nBatch)
        {
        case 4: RunDiagonals<4, false, true>(a); break;
        case 3: RunDiagonals<3, false, true>(a); break;
        case 2: RunDiagonals<2, false, true>(a); break;
        default: RunDiagonals<1, false, true>(a); break;
        }
    }
    else if (a.pLoader)
    {
        switch (nBatch)
        {
        case 4: RunDiagonals<4, true, false, true>(a); break;
        case 3: RunDiagonals<3, true, false, true>(a); break;
        case 2: RunDiagonals<2, true, false, true>(a); break;
        default: RunDiagonals<1, true, false, true>(a); break;
        }
    }
    else if (a.bShared)
    {
        switch (nBatch)
        {
        case 4: RunDiagonals<4, true, false>(a); break;
        case 3: RunDiagonals<3, true, false>(a); break;
        case 2: RunDiagonals<2, true, false>(a); break;
        default: RunDiagonals<1, true, false>(a); break;
        }
    }
    else
    {
        switch (nBatch)
        {
        case 4: RunDiagonals<4, false, false>(a); break;
        case 3: RunDiagonals<3, false, false>(a); break;
        case 2: RunDiagonals<2, false, false>(a); break;
        default: RunDiagonals<1, false, false>(a); break;
        }
    }
}

// ---- [SECTION] Entry points ---------------------------------------------------------------------------

void RunBatch(int nBatch, const SDiagonalArgs& a)
{
    RunBatchAny(nBatch, a);
}
void CheckNodes(const SSpringNode* pNodes, int32_t n, bool* pShared, bool* pVelocity)
{
    CheckNodesAny(pNodes, n, pShared, pVelocity);
}
constexpr SKernel kKernel{&RunBatch, &CheckNodes};
