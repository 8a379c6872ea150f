/* Big numbers in parameter records: unsigned little-endian magnitudes of type 2. */
#include <corvane/bn.h>
#include <corvane/params.h>

extern "C" {

// Moves big numbers between BIGNUM objects and unsigned records of whatever byte width the record
// has. The getter replaces *val only once the conversion has succeeded. The setter refuses
// negative values, as the record has no place for a sign, and a null data pointer turns it into a
// size query.
int CRVN_PARAM_get_BN(const CRVN_PARAM *p, BIGNUM **val)
{
    if (p == nullptr || val == nullptr || p->data_type != CRVN_PARAM_TYPE_UINT || p->data_size > INT32_MAX)
        return 0;
    BIGNUM *b = BN_lebin2bn(static_cast<const unsigned char *>(p->data), static_cast<int>(p->data_size), *val);
    if (b == nullptr)
        return 0;
    *val = b;
    return 1;
}

int CRVN_PARAM_set_BN(CRVN_PARAM *p, const BIGNUM *val)
{
    if (p == nullptr)
        return 0;
    p->return_size = 0;
    if (val == nullptr || p->data_type != CRVN_PARAM_TYPE_UINT || BN_is_negative(val))
        return 0;
    const size_t bytes = static_cast<size_t>(BN_num_bytes(val));
    // Stored before the size check, so a caller whose buffer is too small still learns how many
    // bytes are needed.
    p->return_size = bytes;
    if (p->data == nullptr)
        return 1;
    if (p->data_size < bytes || p->data_size > INT32_MAX)
        return 0;
    if (BN_bn2lebinpad(val, static_cast<unsigned char *>(p->data), static_cast<int>(p->data_size)) < 0)
        return 0;
    // Padding fills the whole buffer with high zero bytes, so a 3-byte number in an 8-byte record
    // reports 8.
    p->return_size = p->data_size;
    return 1;
}

}  // extern "C"
