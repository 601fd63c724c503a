/*
 * Runs Type 1 charstring bytes on an operand stack and appends the outline they draw to a list of
 * Type 2 operations. One state is shared by a charstring and the subroutines it calls recursively,
 * so operands, flex mode and the step count carry across calls. Drawing operators go through
 * emit_op, which moves operands from the stack into an operation, while flex gathers its moves on
 * the stack until flex_end folds them into one operator. A false result leaves the state half
 * filled.
 */
#include "pdf/fonts/type1_charstring.h"

#include <cmath>

namespace pdft1 {

// The bound on n matters because CsArgs::assign silently stops at 13 values, which would drop
// operands instead of failing. Operands are copied out before the stack is cut.
bool emit_op(CharstringState& s, size_t n, uint8_t op, uint8_t esc, bool keep_rest)
{
    if (s.stack.size() < n || n > CsArgs::kCapacity)
        return false;
    CsOp o;
    o.op = op;
    o.esc = esc;
    o.args.assign(s.stack.end() - static_cast<long>(n), s.stack.end());
    s.ops.push_back(std::move(o));
    if (keep_rest)
        s.stack.resize(s.stack.size() - n);
    else
        s.stack.clear();
    return true;
}

namespace {

// The value goes on before the depth is tested, so a false result leaves it on the stack and the
// caller has to give up.
bool push(CharstringState& s, double v)
{
    s.stack.push_back(v);
    return s.stack.size() <= kMaxCharstringStack;
}

// Requires a non-empty stack, so callers check the size first.
double pop(CharstringState& s)
{
    double v = s.stack.back();
    s.stack.pop_back();
    return v;
}

// Needs 17 values: seven dx dy pairs left by the moves in flex mode, then the flex height and the
// end point. The first pair only leads to a reference point and the second is relative to it, so
// they are added: (50, 0) and (-40, 5) become (10, 5). That leaves 12 deltas and the height, the
// 13 operands flex takes.
bool flex_end(CharstringState& s)
{
    if (s.stack.size() < 17)
        return false;
    const size_t base = s.stack.size() - 17;
    double e[17];
    for (size_t i = 0; i < 17; ++i)
        e[i] = s.stack[base + i];
    s.stack.resize(base);
    s.stack.push_back(e[0] + e[2]);
    s.stack.push_back(e[1] + e[3]);
    for (int i = 4; i <= 14; ++i)
        s.stack.push_back(e[i]);
    if (!emit_op(s, 13, 0, t2::flex, true))
        return false;
    s.in_flex = false;
    // The end point goes back for the two pops that follow a flex, which are no-ops here;
    // setcurrentpoint then clears it.
    s.stack.push_back(e[15]);
    s.stack.push_back(e[16]);
    return true;
}

}  // namespace

bool interpret_charstring(CharstringState& s, const std::string& bytes, const std::vector<std::string>& subrs,
                          int depth)
{
    if (depth > kMaxSubrDepth)
        return false;
    const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t n = bytes.size();
    size_t i = 0;
    while (i < n) {
        if (++s.steps > kMaxCharstringSteps)
            return false;
        const uint32_t v = b[i++];
        if (v >= 32) {
            double num;
            // One byte covers -107 to 107 and two bytes reach 1131 either way: 248 then 10 gives
            // 256 + 10 + 108 = 374, and 252 then 10 gives -374.
            if (v <= 246) {
                num = static_cast<double>(v) - 139;
            } else if (v <= 254) {
                if (i >= n)
                    return false;
                const uint32_t w = b[i++];
                num = v <= 250 ? (static_cast<double>(v) - 247) * 256 + w + 108
                               : -(static_cast<double>(v) - 251) * 256 - w - 108;
            } else {
                if (n - i < 4)
                    return false;
                const uint32_t u = uint32_t(b[i]) << 24 | uint32_t(b[i + 1]) << 16 | uint32_t(b[i + 2]) << 8 | b[i + 3];
                i += 4;
                num = static_cast<int32_t>(u);
            }
            if (!push(s, num))
                return false;
            continue;
        }
        if (v == 12) {
            if (i >= n)
                return false;
            const uint32_t e = b[i++];
            switch (e) {
            case 0:   // dotsection
            case 1:   // vstem3
            case 2:   // hstem3
            case 33:  // setcurrentpoint
                s.stack.clear();
                break;
            case 17:  // pop: the othersubr's result is already on the stack
                break;
            case 7: {  // sbw
                if (s.stack.size() < 4)
                    return false;
                const size_t base = s.stack.size() - 4;
                const double sbx = s.stack[base], sby = s.stack[base + 1], wx = s.stack[base + 2];
                s.width = wx;
                s.sbx = sbx;
                s.stack.clear();
                s.stack.push_back(sbx);
                s.stack.push_back(sby);
                // Type 1 outlines start at the side bearing point, Type 2 ones at the origin,
                // hence the move. It cannot fail, as both operands were just pushed.
                emit_op(s, 2, t2::rmoveto, 0, false);
                break;
            }
            case 12: {  // div
                if (s.stack.size() < 2)
                    return false;
                const double d = pop(s), a = pop(s);
                if (d == 0)
                    return false;
                s.stack.push_back(a / d);
                break;
            }
            case 16: {  // callothersubr
                if (s.stack.size() < 2)
                    return false;
                const double number = pop(s), count = pop(s);
                // Other numbers leave their arguments in place, which hint replacement relies on:
                // in "5 1 3 callothersubr pop callsubr" the 3 and the 1 are taken, the 5 stays,
                // and callsubr runs subroutine 5.
                if (number == 0 && count == 3) {
                    if (!flex_end(s))
                        return false;
                } else if (number == 1 && count == 0) {
                    s.in_flex = true;
                }
                break;
            }
            case 6: {  // seac
                if (s.stack.size() < 5)
                    return false;
                const size_t base = s.stack.size() - 5;
                const double asb = s.stack[base], adx = s.stack[base + 1], ady = s.stack[base + 2];
                s.is_seac = true;
                // The accent offset is relative to side bearings: with sbx 50, asb 30 and adx 120
                // the accent shifts by 140.
                s.seac_adx = adx + s.sbx - asb;
                s.seac_ady = ady;
                s.seac_bchar = s.stack[base + 3];
                s.seac_achar = s.stack[base + 4];
                s.stack.clear();
                s.ops.push_back(CsOp{t2::endchar, 0, {}});
                return true;
            }
            default:
                return false;
            }
            continue;
        }
        switch (v) {
        case 1:  // hstem
        case 3:  // vstem
        // Type 2 closes subpaths implicitly, so no operation is needed.
        case 9:  // closepath
            s.stack.clear();
            break;
        case 5:
            if (!emit_op(s, 2, t2::rlineto, 0, false))
                return false;
            break;
        case 6:
            if (!emit_op(s, 1, t2::hlineto, 0, false))
                return false;
            break;
        case 7:
            if (!emit_op(s, 1, t2::vlineto, 0, false))
                return false;
            break;
        case 8:
            if (!emit_op(s, 6, t2::rrcurveto, 0, false))
                return false;
            break;
        case 30:
            if (!emit_op(s, 4, t2::vhcurveto, 0, false))
                return false;
            break;
        case 31:
            if (!emit_op(s, 4, t2::hvcurveto, 0, false))
                return false;
            break;
        case 21:
            // In flex mode both deltas stay on the stack for flex_end.
            if (!s.in_flex && !emit_op(s, 2, t2::rmoveto, 0, false))
                return false;
            break;
        case 22:
            if (s.in_flex) {
                // Fills in the missing dy, since flex_end counts on two values per move.
                if (!push(s, 0))
                    return false;
            } else if (!emit_op(s, 1, t2::hmoveto, 0, false)) {
                return false;
            }
            break;
        case 4:
            if (s.in_flex) {
                if (s.stack.empty())
                    return false;
                // dx belongs beneath dy, so a lone 7 becomes 0 7.
                const double dy = pop(s);
                s.stack.push_back(0);
                if (!push(s, dy))
                    return false;
            } else if (!emit_op(s, 1, t2::vmoveto, 0, false)) {
                return false;
            }
            break;
        case 13: {  // hsbw
            if (s.stack.size() < 2)
                return false;
            const double wx = s.stack[s.stack.size() - 1], sbx = s.stack[s.stack.size() - 2];
            s.width = wx;
            s.sbx = sbx;
            s.stack.clear();
            s.stack.push_back(sbx);
            emit_op(s, 1, t2::hmoveto, 0, false);
            break;
        }
        case 14:
            s.ops.push_back(CsOp{t2::endchar, 0, {}});
            s.stack.clear();
            break;
        case 10: {  // callsubr
            if (s.stack.empty())
                return false;
            const double k = std::trunc(pop(s));
            // Written as a negation so that NaN is refused too.
            if (!(k >= 0 && k < static_cast<double>(subrs.size())))
                return false;
            // The subroutine works on the same stack, so it sees the caller's operands and can
            // leave results.
            if (!interpret_charstring(s, subrs[static_cast<size_t>(k)], subrs, depth + 1))
                return false;
            break;
        }
        case 11:  // return
            return true;
        default:
            return false;
        }
    }
    // Running out of bytes counts as success, so a subroutine without a return still works.
    return true;
}

}  // namespace pdft1
