"""The simulated front's money through its Python control surface: fees by side, deposits,
the overnight settlement with its prices and the statement as GB18030 bytes.

Only the simulator is touched (no engine), so this runs in the test process; the world is
reset afterwards.
"""
import pytest

import _ctpsim as sim


@pytest.fixture
def world():
    sim.Reset()
    sim.SetAutoQuotes(False)
    yield
    sim.Reset()


def test_settlement_carries_the_balance_and_writes_the_statement(world):
    code = next(f.InstrumentID for f in sim.DefaultInstruments()
                if f.ExchangeID == "SHFE" and f.ProductID == "rb")
    sim.SetPreSettlementPrice(code, 3000)
    sim.SetProductFees("SHFE", "rb", 0.1, 0, shortMarginRate=0.2)
    sim.SetPosition("", "", sim.AccountPosition(code, Long=2, Short=1))
    account = sim.GetTradingAccount()
    assert account.CurrMargin == pytest.approx(2 * 30000 * 0.1 + 30000 * 0.2)

    sim.Deposit("", "", 500)
    sim.Deposit("", "", -200)
    assert sim.GetTradingAccount().Balance == pytest.approx(10_000_300)
    with pytest.raises(ValueError, match="beyond the available"):
        sim.Deposit("", "", -1e12)
    with pytest.raises(ValueError, match="unknown instrument"):
        sim.StartTradingDay("20300104", {"nothing": 1.0})
    assert sim.GetSettlementStatement() == b""

    # Net long 1 lot, settled 50 above the previous settlement: +500.
    sim.StartTradingDay("20300104", {code: 3050.0})
    assert sim.GetTradingDay() == "20300104"
    assert sim.GetTradingAccount().PreBalance == pytest.approx(10_000_800)
    assert sim.GetMarket(code).PreSettlementPrice == 3050
    statement = sim.GetSettlementStatement().decode("gb18030")
    assert "当日结存 Balance c/f: 10000800.00" in statement
    assert f"{code}|2|3000|1|3000|3000|3050|500.00|" in statement
