#!/usr/bin/python3
"""Writes tests/fixtures/money/money_texts.tsv: money texts computed independently of the C++ code,
with Python's decimal module (ROUND_HALF_UP, which takes halves away from zero) for the rounding and a
separate reading of resources/currency_format_data.json for the rendering.

One line per case, tab-separated:
    <64-bit pattern of the amount in hex> <currency code> <locale id> <money> <wholeMoney> <hero dollars> <hero cents>

Run by hand after the table changes:
    /usr/bin/python3 tools/generate-money-fixture.py > tests/fixtures/money/money_texts.tsv
"""

import json
import math
import random
import struct
import sys
import unicodedata
from decimal import Decimal, ROUND_FLOOR, ROUND_HALF_UP, localcontext
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
TABLE = json.loads((ROOT / "resources" / "currency_format_data.json").read_text(encoding="utf-8"))

# The decimal type of the application: up to 38 significant digits times 10^e, e in [-128, 127].
MAX_DIGITS, MIN_EXPONENT, MAX_EXPONENT = 38, -128, 127


def bits_of(x):
    return struct.unpack(">Q", struct.pack(">d", x))[0]


def of_bits(b):
    return struct.unpack(">d", struct.pack(">Q", b & 0xFFFFFFFFFFFFFFFF))[0]


def holdable(d):
    """Whether the application's decimal type holds the value d."""
    sign, digits, exponent = d.as_tuple()
    digits = list(digits)
    while digits and digits[0] == 0:
        digits.pop(0)
    if not digits:
        return True
    while digits[-1] == 0:
        digits.pop()
        exponent += 1
    padding = max(0, exponent - MAX_EXPONENT)
    return exponent >= MIN_EXPONENT and len(digits) + padding <= MAX_DIGITS


def shortest(x):
    """x's shortest round-trip text as a Decimal, or None outside the decimal type's range."""
    d = Decimal(repr(x))
    return d if holdable(d) else None


def plain(d):
    """Plain notation of a non-negative Decimal: no exponent, no trailing fraction zeros."""
    text = format(d, "f")
    if "." in text:
        text = text.rstrip("0").rstrip(".")
    return text or "0"


def digit_strings(d, n):
    text = plain(abs(d))
    integer, _, rest = text.partition(".")
    if n == 0:
        return integer, ""
    return integer, (rest[:n] + "0" * n)[:n]


def fixed_digits(x, n):
    """The printf-style fixed-point text of |x| with n digits, split at the point."""
    text = "%.*f" % (n, abs(x))
    integer, _, fraction = text.partition(".")
    return integer, (fraction + "0" * n)[:n]


def rounded(d, n, rounding):
    with localcontext() as context:
        context.prec = 1000
        return d.quantize(Decimal(1).scaleb(-n), rounding=rounding)


def locale_rules(locale):
    return TABLE["locales"].get(locale) or TABLE["locales"]["en-US"]


def native(text, digits):
    characters = list(digits)
    if len(characters) != 10:
        return text
    # Every table's digits are single code points (decimal digits), so code points are the characters.
    assert digits.isascii() or all(unicodedata.category(c) == "Nd" for c in characters)
    return "".join(characters[ord(c) - 48] if "0" <= c <= "9" else c for c in text)


def render(integer, fraction, negative, code, locale):
    rules = locale_rules(locale)
    primary, secondary = rules["grouping"]
    if len(integer) - primary >= rules["minimumGroupingDigits"]:
        head, tail = integer[:-primary], integer[-primary:]
        groups = []
        while len(head) > secondary:
            groups.insert(0, head[-secondary:])
            head = head[:-secondary]
        if head:
            groups.insert(0, head)
        groups.append(tail)
        integer = rules["group"].join(groups)
    number = native(integer, rules["digits"])
    if fraction:
        number += rules["decimal"] + native(fraction, rules["digits"])
    if code in rules["symbols"]:
        head, tail = rules["symbols"][code]["neg" if negative else "pos"]
    else:
        head, tail = (t.replace("{code}", code) for t in rules["codeAffix"]["neg" if negative else "pos"])
    return head + number + tail


def fraction_digits(code):
    return TABLE["currencyDigits"].get(code, 2)


def floor_text(n, code, locale):
    smallest = ("1", "") if n == 0 else ("0", "0" * (n - 1) + "1")
    return "< " + render(*smallest, False, code, locale)


def money(x, code, locale):
    n = fraction_digits(code)
    if not math.isfinite(x):
        x = 0.0
    d = shortest(x)
    if d is None:
        if abs(x) >= 1:
            return render(*fixed_digits(x, n), x < 0, code, locale)
        if x > 0:
            return floor_text(n, code, locale)
        return render(*digit_strings(Decimal(0), n), False, code, locale)
    r = rounded(d, n, ROUND_HALF_UP)
    if r == 0:
        if d > 0:
            return floor_text(n, code, locale)
        return render(*digit_strings(Decimal(0), n), False, code, locale)
    return render(*digit_strings(r, n), r < 0, code, locale)


def whole_money(x, code, locale):
    if not math.isfinite(x):
        x = 0.0
    d = shortest(x)
    if d is None:
        return render(fixed_digits(math.floor(x), 0)[0], "", x < 0, code, locale)
    r = rounded(d, 0, ROUND_FLOOR)
    return render(digit_strings(r, 0)[0], "", r < 0, code, locale)


def hero_parts(x):
    if not math.isfinite(x):
        x = 0.0
    negative = x < 0
    if math.isinf(abs(x) * 100):
        return ("-0" if negative else "0"), "00"
    d = shortest(abs(x))
    integer, cents = digit_strings(rounded(d, 2, ROUND_HALF_UP), 2) if d is not None else fixed_digits(x, 2)
    grouped = "{:,}".format(int(integer))
    return ("-" if negative else "") + grouped, cents


def amounts(rng):
    yield from [0.0, -0.0, 1.0, -1.0, 0.5, 2.675, 1.005, 0.125, 0.004, -0.004, 0.005, -0.005, 0.3, 1234.5,
                -12.345, 12.99, -0.5, 19.99, -3.2, 7.0, 999.995, 9999.995, 1e-5, -1e-5, 5e-324, -5e-324,
                1e-128, 1e-129, 1.5e-128, 9.9e-129, 1e20, 1e21, 123456789012345680.0, 1e127, 1e128, 1e164,
                9.99e164, 1e165, 1e200, -1e200, 1.7976931348623157e308, -1.7976931348623157e308, 1e306,
                2e306, 0.1 + 0.2, 4.35, 0.045, 1.115, 8.675, 1000.0, 10000.0, 100000.0, 1234567.891]
    for _ in range(600):  # whole cents, the common case
        yield round(rng.uniform(-1e5, 1e7), 2)
    for _ in range(600):  # halves at the third and fifth digit, where binary and decimal rounding differ
        cents = rng.randrange(0, 10**7)
        yield (cents + 0.5) / 100 * rng.choice([1, -1])
        yield (rng.randrange(0, 10**6) * 10 + 5) / 10**5
    for _ in range(500):  # any magnitude people might pay
        yield rng.uniform(0, 1) * 10 ** rng.randint(-6, 12) * rng.choice([1, -1])
    for _ in range(100):  # any double at all
        yield of_bits(rng.getrandbits(64))


def main():
    rng = random.Random(20260115)
    all_locales = sorted(TABLE["locales"])
    named_locales = ["en-US", "de-DE", "fr-FR", "ja-JP", "hi-IN", "ar-EG", "de-CH", "fa-IR", "es-ES", "en-DE"]
    # Codes with 0, 2, 3 and 4 fraction digits, symbols of many kinds, one the table lacks and one in
    # lower case (neither in "symbols" nor in "currencyDigits").
    codes = ["USD", "EUR", "JPY", "INR", "EGP", "CHF", "GBP", "BHD", "KWD", "CLF", "UYW", "KRW", "IRR", "XOF",
             "ZZZ", "usd"]
    lines = []
    for x in amounts(rng):
        if math.isnan(x):
            continue  # NaN payloads vary; the unit tests cover NaN
        for _ in range(2):
            code = rng.choice(codes)
            locale = rng.choice(named_locales if rng.random() < 0.5 else all_locales + ["xx-YY", "en_US"])
            texts = (money(x, code, locale), whole_money(x, code, locale), *hero_parts(x))
            assert not any("\t" in t or "\n" in t for t in texts)
            lines.append("\t".join(["%016x" % bits_of(x), code, locale, *texts]))
    sys.stdout.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
